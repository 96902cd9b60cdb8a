#!/usr/bin/env bash
# What the crash record costs: tarnvel-cli as shipped against tarnvel-cli as it was before the record
# (BEFORE, a commit; bench/build_before.sh builds it), on 256 MiB files with 0.01 %, 1 % and 5 % bad
# lines in RAM, and 10,000 files of 4 KiB with 5 % bad lines in one invocation; then --durable against
# the default, in RAM and in a folder on the disk. hyperfine, medians, one core; every file a fresh copy.
# usage: bench/crash_record_cost.sh BEFORE [DISK_DIR]   (prints a Markdown table; asserts nothing)
set -euo pipefail
cd "$(dirname "$0")/.."
before=$(bench/build_before.sh "$1" build/bench-before "$(nproc)")/build/bench/bin/tarnvel-cli
cmake --preset bench > /dev/null && cmake --build --preset bench -j "$(nproc)" --target tarnvel-cli dns_gen > /dev/null
now=build/bench/bin/tarnvel-cli
gen=build/bench/bin/dns_gen
ram=/dev/shm/tarnvel-crash-cost
disk=${2:-build/bench/crash-cost}
cpu=$(( $(nproc) - 1 ))
rm -rf "$ram" "$disk"
mkdir -p "$ram/many" "$disk"
disk=$(cd "$disk" && pwd)
export XDG_STATE_HOME="$ram/state"
median() {  # the medians of hyperfine's JSON export, in ms, one a line
  python3 -c 'import json,sys; [print("%.1f" % (sorted(r["times"])[len(r["times"]) // 2] * 1000)) for r in json.load(open(sys.argv[1]))["results"]]' "$1"
}
pair() {  # DIR FILE A B: the medians of A and B on fresh copies of FILE
  hyperfine -N -w 1 -r "${RUNS:-11}" --prepare "sh -c 'cp $1/$2 $1/w.dns && sync'" \
    "taskset -c $cpu $3 w.dns" "taskset -c $cpu $4 w.dns" --export-json "$ram/run.json" > /dev/null 2>&1 || true
  median "$ram/run.json" | paste -sd' '
}
echo "| run | before the record ms | with it ms | ratio |"
echo "|---|---:|---:|---:|"
for bad in 0.0001 0.01 0.05; do
  "$gen" "$ram/src.dns" $((256 << 20)) --bad "$bad" --seed 7
  cd "$ram"
  read -r a b <<<"$(pair "$ram" src.dns "$OLDPWD/$before -q" "$OLDPWD/$now -q")"
  cd - > /dev/null
  echo "| 256 MiB, $bad bad lines | $a | $b | $(python3 -c "print('%.3f' % ($b / $a))") |"
done
for i in $(seq 1 10000); do "$gen" "$ram/many/f$i.dns" 4096 --bad 0.05 --seed "$i"; done
hyperfine -N -w 1 -r "${RUNS:-11}" --prepare "sh -c 'rm -rf $ram/w && cp -r $ram/many $ram/w'" \
  "sh -c 'taskset -c $cpu $before -q $ram/w/*.dns'" "sh -c 'taskset -c $cpu $now -q $ram/w/*.dns'" \
  --export-json "$ram/run.json" > /dev/null 2>&1 || true
read -r a b <<<"$(median "$ram/run.json" | paste -sd' ')"
echo "| 10,000 files of 4 KiB, 5 % bad lines | $a | $b | $(python3 -c "print('%.3f' % ($b / $a))") |"
echo
echo "| --durable | default ms | --durable ms | ratio |"
echo "|---|---:|---:|---:|"
for where in "$ram" "$disk"; do
  for bad in 0.0001 0.05; do
    "$gen" "$where/src.dns" $((256 << 20)) --bad "$bad" --seed 7
    cd "$where"
    read -r a b <<<"$(pair "$where" src.dns "$OLDPWD/$now -q" "$OLDPWD/$now -q --durable")"
    cd - > /dev/null
    echo "| $([ "$where" = "$ram" ] && echo RAM || echo disk), 256 MiB, $bad bad lines | $a | $b | $(python3 -c "print('%.2f' % ($b / $a))") |"
  done
done
rm -rf "$ram" "$disk"
