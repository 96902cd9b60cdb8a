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
llvm-cov-14 report "${objects[@]:1}" -instr-profile="$build/fuzz.profdata" \
  repair/line_check.cpp repair/repair_pass.cpp repair/fast_scan_kernel.h repair/fast_scan_sse2.cpp \
  repair/fast_scan_avx2.cpp ui/log_text.cpp
