#!/usr/bin/env bash
# Runs every fuzz target of the fuzz preset (clang, libFuzzer, ASan+UBSan) for a bounded time, all at
# once, and reports executions, coverage and crashes. Usage: scripts/fuzz.sh [SECONDS-PER-TARGET]
# The seeds (fuzz/corpus/<target>) are read, never written; what a run learns is kept in
# build/fuzz/corpus/<target>, so the next run starts from there. A crash input lands in
# build/fuzz/artifacts/<target>/; once fixed, copy it to fuzz/regressions/<target>/ so ctest replays it.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build/fuzz
targets=(line_check repair_pass)
declare -A max_len=([line_check]=4096 [repair_pass]=16384)

pids=()
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target" "$build/artifacts/$target" "$build/logs"
  log="$build/logs/$target.log"
  "$build/bin/fuzz_$target" "$build/corpus/$target" "fuzz/corpus/$target" \
    -dict=fuzz/tarnvel.dict -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=30 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$target/" >"$log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  log="$build/logs/$target.log"
  if wait "${pids[$i]}"; then result=clean; else result=FAILED; status=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  units=$(find "$build/corpus/$target" -type f | wc -l)
  echo "fuzz_$target: $result, ${runs:-?} executions in ${seconds}s, coverage ${cov:-?} edges, ${ft:-?} features, corpus $units inputs (log: $log)"
  if [ "$result" = FAILED ]; then
    grep -E 'ERROR|check failed|Test unit written' "$log" | head -5
  fi
done
exit $status
