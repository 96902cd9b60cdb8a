# The two commands of the README: `make run` and `make test`. Each installs what is missing first.
JOBS ?= $(shell nproc)

# Seconds each fuzz target runs in `make fuzz`.
FUZZ_SECONDS ?= 60

.PHONY: deps build test run run-linux run-windows screenshot-windows package fuzz load bench clean

deps:
	@scripts/install-deps.sh

# Both programs: the native one (build/native/bin) and the 32-bit Windows one (build/win32/bin, built
# as it ships: win32 threads, nothing that Windows XP SP3 lacks).
build: deps
	cmake --preset native
	cmake --build --preset native -j $(JOBS)
	cmake --preset win32
	cmake --build --preset win32 -j $(JOBS)

# Every test of the two programs (the checks of the shipped Windows programs in win32, the Windows test
# programs in win32-tests), then the same natively with AddressSanitizer, for 32-bit x86, and built with
# the strict set as the default (native-strict). Warnings are errors in all of them.
TEST_PRESETS = win32-tests native-asan native-i686 native-strict
test: build
	for preset in $(TEST_PRESETS); do \
	  cmake --preset $$preset && cmake --build --preset $$preset -j $(JOBS) || exit 1; \
	done
	for preset in native win32 $(TEST_PRESETS); do ctest --preset $$preset -j $(JOBS) || exit 1; done

# The quick start: installs what the Linux window needs (not the test tools, Wine or mingw), builds the
# two programs alone (build/programs/bin, no tests), and with a display opens the native window (Qt 6)
# to drop DNS files on; without one, repairs a copy of the shipped sample with tarnvel-cli and shows
# the log and the result.
run:
	@scripts/install-deps.sh window
	cmake --preset programs
	cmake --build --preset programs -j $(JOBS)
	@if [ -n "$${DISPLAY}$${WAYLAND_DISPLAY}" ]; then build/programs/bin/tarnvel; \
	else \
	  echo "make run: no display (DISPLAY is not set), so the window is not started; the command-line demo instead:"; \
	  scripts/demo.sh build/programs/bin/tarnvel-cli; \
	fi

# What a user downloads, in build/packages/: the Debian package (CPack; checked with lintian, unpacked
# and run) and the Windows zip (stripped programs, README.txt, LICENSE.txt). Installs its tools first.
package:
	@scripts/install-deps.sh package
	scripts/package.sh $(JOBS)

# The Windows program, build/win32/bin/Tarnvel.exe, under Wine (needs a display).
run-windows: build
	@scripts/run-windows.sh

# Redoes docs/screenshot-windows.png: Tarnvel.exe under Wine on Xvfb after a drop of the sample.
screenshot-windows: build
	cmake --preset win32-tests
	cmake --build --preset win32-tests -j $(JOBS) --target tarnvel-drop
	@scripts/screenshot-windows.sh

# The native window on the Linux desktop, whatever the environment says.
run-linux: build
	build/native/bin/tarnvel

# Builds the libFuzzer targets with clang, 64-bit (preset fuzz) and 32-bit (fuzz-i686), replays their
# corpora, and runs each target for FUZZ_SECONDS, all at once.
FUZZ_PRESETS = fuzz fuzz-i686
fuzz: deps
	for preset in $(FUZZ_PRESETS); do \
	  cmake --preset $$preset && cmake --build --preset $$preset -j $(JOBS) && ctest --preset $$preset || exit 1; \
	done
	scripts/fuzz.sh $(FUZZ_SECONDS) $(FUZZ_PRESETS)

# Slow, not part of `make test`: 10,000 small files and one 1 GiB file through tarnvel-cli, against the model;
# then a 1.2 GiB file that grows, through the 32-bit tarnvel-cli and tarnvel-cli.exe under Wine; then
# hundreds of kills at random instants, each repair finished and compared with one uninterrupted.
load: build
	cmake --preset native-i686
	cmake --build --preset native-i686 -j $(JOBS)
	scripts/load.sh
	scripts/load_grow32.sh
	scripts/load_kills.sh

# Throughput against the tools users would otherwise run, before and after in one run, against the
# limits of the machine; writes docs/performance.md and its plots from that one run (some 9 minutes).
# Asserts nothing and is not part of `make test`. The Windows build (bench-win32) is timed under Wine.
# BENCH_BEFORE: the commit whose tarnvel-cli is timed as "before": the last one before the scan of many lines at once, with
# everything else the pass does as shipped (the stop checks, the look for zero bytes, the flushes).
BENCH_BEFORE ?= cbcd0e8
bench: deps
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	cmake --preset bench-i686
	cmake --build --preset bench-i686 -j $(JOBS)
	cmake --preset bench-win32
	cmake --build --preset bench-win32 -j $(JOBS)
	before=$$(bench/build_before.sh $(BENCH_BEFORE) build/bench-before $(JOBS)) && \
	  python3 bench/run_bench.py build/bench build/bench-i686 build/bench-win32/bin/tarnvel-cli.exe build/bench/results \
	    "$$before" $(BENCH_BEFORE) docs/performance.md

clean:
	rm -rf build
