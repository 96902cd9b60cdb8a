# The two commands of the README: `make run` and `make test`. Each installs what is missing first.
JOBS ?= $(shell nproc)

.PHONY: deps build test run clean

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

clean:
	rm -rf build
