# The two commands of the README: `make run` and `make test`. Each installs what is missing first.
JOBS ?= $(shell nproc)

# Seconds each fuzz target runs in `make fuzz`.
FUZZ_SECONDS ?= 60

.PHONY: deps build test run fuzz load clean

deps:
	@scripts/install-deps.sh

build: deps
	cmake --preset native
	cmake --build --preset native -j $(JOBS)

test: build
	cmake --preset native-asan
	cmake --build --preset native-asan -j $(JOBS)
	ctest --preset native -j $(JOBS)
	ctest --preset native-asan -j $(JOBS)

# Repairs a copy of the shipped sample and shows the log and the result.
run: build
	@scripts/demo.sh build/native/bin/tarnvel-cli

# Builds the libFuzzer targets with clang (preset fuzz) and runs each for FUZZ_SECONDS, all at once.
fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	ctest --preset fuzz
	scripts/fuzz.sh $(FUZZ_SECONDS)

clean:
	rm -rf build
