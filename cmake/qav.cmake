# Source selection shared by every target: in each listed folder, *.cpp are
# sources and *_test.cpp are tests; *_win.cpp belong to the Windows build
# only and *_posix.cpp to the native build only; *_fuzz.cpp are fuzz
# targets, built by the fuzzing build alone (fuzz/).
function(qav_sources out_sources out_tests)
  set(sources)
  set(tests)
  foreach(dir ${ARGN})
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    foreach(f ${files})
      get_filename_component(name ${f} NAME_WE)
      if(WIN32 AND name MATCHES "_posix(_test)?$")
        continue()
      endif()
      if(NOT WIN32 AND name MATCHES "_win(_test)?$")
        continue()
      endif()
      if(name MATCHES "_fuzz$")
        continue()
      endif()
      if(name MATCHES "_test$")
        list(APPEND tests ${f})
      else()
        list(APPEND sources ${f})
      endif()
    endforeach()
  endforeach()
  set(${out_sources} ${sources} PARENT_SCOPE)
  set(${out_tests} ${tests} PARENT_SCOPE)
endfunction()

# Natively every test case is its own CTest test. Under Wine each start of a
# process costs about half a second, so the whole program is one CTest test
# run through the cross-compiling emulator.
function(qav_add_gtest target label)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target} --gtest_brief=1
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    set_tests_properties(${target} PROPERTIES LABELS "wine;${label}" TIMEOUT 900)
  else()
    gtest_discover_tests(${target} PROPERTIES LABELS ${label} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# A Windows program: windowed, static, the shared icon.
function(qav_windows_program target output_name)
  add_executable(${target} WIN32 ${ARGN} ${QAV_ICON_RC})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output_name})
  target_link_options(${target} PRIVATE -municode)
endfunction()

# The application icon, drawn at configure time (docs/icon/make_icon.py), and
# its 512-pixel PNG beside it, written by the system's Python with Pillow.
function(qav_icon_resource)
  set(dir ${CMAKE_BINARY_DIR}/icon)
  set(script ${CMAKE_SOURCE_DIR}/docs/icon/make_icon.py)
  file(MAKE_DIRECTORY ${dir})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
  if(NOT EXISTS ${dir}/icon_512.png OR ${script} IS_NEWER_THAN ${dir}/icon_512.png)
    find_program(QAV_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
    execute_process(COMMAND ${QAV_SYSTEM_PYTHON} ${script} ${dir}/app.ico ${dir}/icon_512.png
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/docs/icon/app.rc ${dir}/app.rc COPYONLY)
  set(QAV_ICON_RC ${dir}/app.rc PARENT_SCOPE)
endfunction()

# The ZIP archives of the archive-reading tests, made at configure time by
# setup_kit/zip_fixtures.py; the test program finds them at QAV_ZIP_FIXTURES.
function(qav_zip_fixtures target)
  set(dir ${CMAKE_BINARY_DIR}/zip-fixtures)
  set(script ${CMAKE_SOURCE_DIR}/setup_kit/zip_fixtures.py)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
  if(NOT EXISTS ${dir}/good.zip OR ${script} IS_NEWER_THAN ${dir}/good.zip)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    file(REMOVE_RECURSE ${dir})
    execute_process(COMMAND ${Python3_EXECUTABLE} ${script} ${dir} COMMAND_ERROR_IS_FATAL ANY)
  endif()
  target_compile_definitions(${target} PRIVATE QAV_ZIP_FIXTURES="${dir}")
endfunction()

# The portable part of one of the small programs: everything in its folder
# but the Windows entry files matched by exclude_regex, as the library
# qav_<folder>_lib, and its tests as qav_<folder>_tests.
function(qav_program_parts folder exclude_regex)
  qav_sources(sources tests ${folder})
  list(FILTER sources EXCLUDE REGEX "${exclude_regex}")
  add_library(qav_${folder}_lib STATIC ${sources})
  target_link_libraries(qav_${folder}_lib PUBLIC qav_setup_kit)
  add_executable(qav_${folder}_tests ${tests})
  target_link_libraries(qav_${folder}_tests PRIVATE qav_${folder}_lib GTest::gtest_main GTest::gmock)
  qav_zip_fixtures(qav_${folder}_tests)
  qav_add_gtest(qav_${folder}_tests delivery)
endfunction()
