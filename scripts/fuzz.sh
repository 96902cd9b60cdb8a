#!/usr/bin/env bash
# Runs every fuzz target of the given presets (default: fuzz and fuzz-i686; clang, libFuzzer, ASan and
# UBSan) for a bounded time, all at once, and reports executions, coverage and crashes.
# Usage: scripts/fuzz.sh [SECONDS-PER-TARGET] [PRESET...]
# Three input sets per target are read, never written: the seeds (fuzz/seeds/<target>), what long runs
# learnt (fuzz/learnt/<target>) and the crash inputs kept (fuzz/regressions/<target>). What a run adds
# goes to its work folder, build/<preset>/fuzz-work/<target>, where the next run starts. A crash input
# lands in build/<preset>/artifacts/<target>/; once fixed, copy it to fuzz/regressions/<target>/ so
# that ctest replays it in every build.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(fuzz fuzz-i686)
targets=(line_check repair_pass fast_scan crash_record)
declare -A max_len=([line_check]=4096 [repair_pass]=16384 [fast_scan]=16384 [crash_record]=16384)

runs=()
pids=()
for preset in "${presets[@]}"; do
  build=build/$preset
  for target in "${targets[@]}"; do
    mkdir -p "$build/fuzz-work/$target" "$build/artifacts/$target" "$build/logs"
    inputs=("fuzz/seeds/$target")
    for set in learnt regressions; do [ -d "fuzz/$set/$target" ] && inputs+=("fuzz/$set/$target"); done
    "$build/bin/fuzz_$target" "$build/fuzz-work/$target" "${inputs[@]}" \
      -dict=fuzz/tarnvel.dict -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=30 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$target/" >"$build/logs/$target.log" 2>&1 &
    pids+=($!)
    runs+=("$preset/$target")
  done
done

status=0
for i in "${!runs[@]}"; do
  preset=${runs[$i]%/*}
  target=${runs[$i]#*/}
  log=build/$preset/logs/$target.log
  if wait "${pids[$i]}"; then result=clean; else result=FAILED; status=1; fi
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  units=$(find "build/$preset/fuzz-work/$target" -type f | wc -l)
  printf '%-10s fuzz_%-12s %s, %s executions in %ss, coverage %s edges, %s features, work set %s inputs\n' \
    "$preset" "$target" "$result" "${executions:-?}" "$seconds" "${cov:-?}" "${ft:-?}" "$units"
  if [ "$result" = FAILED ]; then
    grep -E 'ERROR|check failed|Test unit written' "$log" | head -5
    echo "  (log: $log)"
  fi
done
exit $status
