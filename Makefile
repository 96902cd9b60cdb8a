# The two commands of the README: `make run` and `make test`. Each installs what is missing first.
JOBS ?= $(shell nproc)

# Seconds each fuzz target runs in `make fuzz`.
FUZZ_SECONDS ?= 60

.PHONY: deps build test run run-windows screenshot-windows fuzz load clean

deps:
	@scripts/install-deps.sh

# Both programs: the native one (build/native/bin) and the 32-bit Windows one (build/win32/bin).
build: deps
	cmake --preset native
	cmake --build --preset native -j $(JOBS)
	cmake --preset win32
	cmake --build --preset win32 -j $(JOBS)

test: build
	cmake --preset native-asan
	cmake --build --preset native-asan -j $(JOBS)
	ctest --preset native -j $(JOBS)
	ctest --preset native-asan -j $(JOBS)
	ctest --preset win32 -j $(JOBS)

# With a display, the window (run-windows); without one, the command-line demo on a copy of the shipped
# sample, which shows the log and the result.
run: build
	@if [ -n "$$DISPLAY" ] || [ "$(OS)" = "Windows_NT" ]; then \
	  scripts/run-windows.sh; \
	else \
	  echo "make run: no display (DISPLAY is not set), so the window is not started; the command-line demo instead:"; \
	  scripts/demo.sh build/native/bin/tarnvel-cli; \
	fi

# The Windows program, build/win32/bin/Tarnvel.exe: under Wine on Linux (needs a display), directly on Windows.
run-windows: build
	@scripts/run-windows.sh

# Redoes docs/screenshot-windows.png: Tarnvel.exe under Wine on Xvfb after a drop of the sample.
screenshot-windows: build
	@scripts/screenshot-windows.sh

# Builds the libFuzzer targets with clang (preset fuzz) and runs each for FUZZ_SECONDS, all at once.
fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	ctest --preset fuzz
	scripts/fuzz.sh $(FUZZ_SECONDS)

clean:
	rm -rf build
