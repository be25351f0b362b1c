# QAV: one entry point for building, testing and running.
#   make          install what is missing, then build the native tools and
#                 tests, and the Windows programs
#   make test     install what is missing, then run every test
#   make run      install what is missing, build, and run the station
#   make bench    the modem's speed, native and the Windows build under Wine
#   make soak     the whole station under Wine for MINUTES minutes (default 30), with a report
#   make rx-eval  receive evaluation: both demodulators against atest and multimon-ng
#   make fuzz     every parser under libFuzzer with ASan and UBSan, FUZZ_SECONDS seconds
#                 each (default 20), FUZZ_JOBS targets at a time (default 1)
#   make dist     the setup program to hand out, in dist/
MAKEFLAGS += --no-print-directory
.PHONY: all deps native asan tsan win win-configure test test-native test-asan test-tsan test-win run bench soak rx-eval fuzz dist clean

JOBS ?= 2
MINUTES ?= 30
FUZZ_SECONDS ?= 20
FUZZ_JOBS ?= 1
NATIVE := build/native
ASAN := build/asan
TSAN := build/tsan
WIN := build/win
FUZZ := build/fuzz

all: deps
	@$(MAKE) native win

deps:
	@scripts/install-deps.sh

native:
	@cmake -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(NATIVE) -j$(JOBS)

asan:
	@cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DQAV_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN) -j$(JOBS)

tsan:
	@cmake -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=Debug -DQAV_TSAN=ON >/dev/null
	@cmake --build $(TSAN) -j$(JOBS)

win-configure:
	@cmake -S . -B $(WIN) -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null

win: win-configure
	@cmake --build $(WIN) -j$(JOBS)

test: deps
	@$(MAKE) --no-print-directory test-native test-asan test-tsan test-win

test-native: native
	@echo "== native tests"
	@ctest --test-dir $(NATIVE) -j$(JOBS) --output-on-failure

test-asan: asan
	@echo "== native tests under AddressSanitizer and UndefinedBehaviorSanitizer"
	@ctest --test-dir $(ASAN) -j$(JOBS) --output-on-failure -LE peers

test-tsan: tsan
	@echo "== native tests under ThreadSanitizer"
	@TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --test-dir $(TSAN) -j$(JOBS) --output-on-failure -LE peers

test-win: win
	@echo "== Windows tests under Wine"
	@scripts/testenv.sh run $(WIN) ctest --test-dir $(WIN) --output-on-failure

run: deps win
	@scripts/run.sh $(WIN)

bench: deps
	@$(MAKE) native win-configure
	@cmake --build $(WIN) -j$(JOBS) --target qav-modem
	@echo "== native"
	@$(NATIVE)/bin/qav-modem bench
	@echo "== Windows build under Wine"
	@scripts/testenv.sh run $(WIN) wine $(WIN)/bin/qav-modem.exe bench

# Not part of the test command: bounded, but long. New corpus and the input
# of every finding go to $(FUZZ)/fuzz-work, not into the repository.
fuzz:
	@scripts/install-deps.sh fuzz
	@cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DQAV_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ) -j$(JOBS) --target qav_fuzz_targets
	@echo "== every fuzz target for $(FUZZ_SECONDS) s"
	@fuzz/run.sh $(FUZZ) $(FUZZ_SECONDS) $(FUZZ_JOBS)

dist: deps
	@$(MAKE) win
	@python3 installer/check_dist.py $(WIN)
	@mkdir -p dist
	@cp $(WIN)/bin/QAV_v1.0_BETA_Setup_Win64.exe dist/
	@echo "dist/QAV_v1.0_BETA_Setup_Win64.exe: the installer, carrying the station, the Hamlib setup utility and the uninstaller byte for byte"

soak: deps win
	@scripts/testenv.sh run $(WIN) bash tests/wine/station_soak.sh $(WIN)/bin/QAV_v1.0_BETA.exe \
	  $(WIN)/bin/station_driver.exe $(WIN)/bin/Hamlib/rigctld.exe $(CURDIR)/../shared/realaudio \
	  $(WIN)/soak-work $(MINUTES)

rx-eval: deps native
	@tools/rx_eval/evaluate.sh $(NATIVE)/bin/qav-modem $(NATIVE)/bin/qav-rx-sets $(NATIVE)/rx-eval $(CURDIR)/../shared

clean:
	rm -rf build dist
