# QAV: one entry point for building, testing and running.
MAKEFLAGS += --no-print-directory
#   make          build the native tools and tests, and the Windows programs
#   make test     install what is missing, then run every test
#   make run      install what is missing, build, and run the station
.PHONY: all deps native asan win test test-native test-asan test-win run bench clean

JOBS ?= 2
NATIVE := build/native
ASAN := build/asan
WIN := build/win

all: native win

deps:
	@scripts/install-deps.sh

native:
	@cmake -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(NATIVE) -j$(JOBS)

asan:
	@cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DQAV_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN) -j$(JOBS)

win:
	@cmake -S . -B $(WIN) -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null
	@cmake --build $(WIN) -j$(JOBS)

test: deps
	@$(MAKE) --no-print-directory test-native test-asan test-win

test-native: native
	@echo "== native tests"
	@ctest --test-dir $(NATIVE) -j$(JOBS) --output-on-failure

test-asan: asan
	@echo "== native tests under AddressSanitizer and UndefinedBehaviorSanitizer"
	@ctest --test-dir $(ASAN) -j$(JOBS) --output-on-failure -LE peers

test-win: win
	@echo "== Windows tests under Wine"
	@scripts/testenv.sh run $(WIN) ctest --test-dir $(WIN) --output-on-failure

run: deps win
	@scripts/run.sh $(WIN)

bench: native
	@$(NATIVE)/bin/qav-modem bench

clean:
	rm -rf build
