#!/usr/bin/env bash
# Source coverage of the pure core by the fuzz inputs: builds the fuzz targets with clang's source-based
# coverage and the replay runner (preset fuzz-coverage), replays every input set a target has (the seeds
# of fuzz/seeds, what long runs learnt in fuzz/learnt, the crash inputs of fuzz/regressions) and, when
# there is one, what the last `make fuzz` ran with (build/fuzz/fuzz-work), and prints llvm-cov's report
# for repair/. Usage: scripts/fuzz_coverage.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/fuzz-coverage
cmake --preset fuzz-coverage >/dev/null
cmake --build --preset fuzz-coverage -j 6 >/dev/null
targets=(line_check repair_pass fast_scan)
rm -f "$build"/*.profraw
objects=()
for target in "${targets[@]}"; do
  inputs=()
  for set in fuzz/seeds fuzz/learnt fuzz/regressions build/fuzz/fuzz-work; do
    [ -d "$set/$target" ] && inputs+=("$set/$target")
  done
  LLVM_PROFILE_FILE="$build/$target.profraw" "$build/bin/fuzz_$target" "${inputs[@]}"
  objects+=(-object "$build/bin/fuzz_$target")
done
llvm-profdata-14 merge -sparse "$build"/*.profraw -o "$build/fuzz.profdata"
# The pure core the fuzzers reach: everything in repair/ but RepairFile (tests/fault covers that).
sources=$(find repair -name '*.cpp' -o -name '*.h' | grep -v repair_file | sort)
# shellcheck disable=SC2086
llvm-cov-14 report "${objects[@]:1}" -instr-profile="$build/fuzz.profdata" $sources
