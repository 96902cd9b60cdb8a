#!/usr/bin/env bash
# Source coverage of the product code by the fuzz corpora: builds the fuzz targets with clang's
# source-based coverage and the replay runner, replays the seeds, the regressions and what the last
# make fuzz learnt (build/fuzz/corpus), and prints llvm-cov's report for repair/ and ui/.
# Usage: scripts/fuzz_coverage.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/fuzz-coverage
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" >/dev/null
targets=(line_check repair_pass fast_scan)
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null
rm -f "$build"/*.profraw
objects=()
for target in "${targets[@]}"; do
  inputs=("fuzz/corpus/$target")
  [ -d "fuzz/regressions/$target" ] && inputs+=("fuzz/regressions/$target")
  [ -d "build/fuzz/corpus/$target" ] && inputs+=("build/fuzz/corpus/$target")
  LLVM_PROFILE_FILE="$build/$target.profraw" "$build/bin/fuzz_$target" "${inputs[@]}"
  objects+=(-object "$build/bin/fuzz_$target")
done
llvm-profdata-14 merge -sparse "$build"/*.profraw -o "$build/fuzz.profdata"
# The pure core the fuzzers reach: everything in repair/ but RepairFile (tests/fault covers that).
sources=$(ls repair/*.cpp repair/*.h | grep -v repair_file)
llvm-cov-14 report "${objects[@]:1}" -instr-profile="$build/fuzz.profdata" $sources ui/log_text.cpp
