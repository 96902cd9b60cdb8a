#!/usr/bin/env bash
# Hundreds of kills: tarnvel-cli killed with SIGKILL at random instants of repairs of 64 MiB files (5 %
# bad lines, and a file whose salvaged lines grow), native 64-bit and 32-bit, some recoveries killed in
# turn, each file then finished and compared byte for byte with one uninterrupted repair of a copy.
# LOAD_KILLS (200) kills a build and file; work under LOAD_WORK (build/load). Usage: scripts/load_kills.sh
set -euo pipefail
cd "$(dirname "$0")/.."
work=${LOAD_WORK:-build/load}/kills
kills=${LOAD_KILLS:-200}
rm -rf "$work"
mkdir -p "$work/state"
export XDG_STATE_HOME="$work/state"
c++ -O2 -std=c++17 -o "$work/dns_gen" bench/dns_gen.cpp  # the benchmark's generator, on its own
"$work/dns_gen" "$work/bad.dns" $((64 << 20)) --bad 0.05 --seed 11
"$work/dns_gen" "$work/grows.dns" $((64 << 20)) --bad 0.01 --growth 0.3 --seed 12
failures=0
for cli in build/native/bin/tarnvel-cli build/native-i686/bin/tarnvel-cli; do
  [ -x "$cli" ] || { echo "skipped: $cli is not built"; continue; }
  for input in bad grows; do
    cp "$work/$input.dns" "$work/expected.dns"
    "$cli" -q "$work/expected.dns"
    # How long an uninterrupted repair takes, in microseconds: the kills fall within it.
    start=$(date +%s%N)
    cp "$work/$input.dns" "$work/timed.dns"
    "$cli" -q "$work/timed.dns"
    span=$(( ($(date +%s%N) - start) / 1000 ))
    resumed=0
    for kill in $(seq "$kills"); do
      cp "$work/$input.dns" "$work/zone.dns"
      for round in 1 2; do  # the second round kills the recovery, every fourth kill
        [ "$round" -eq 2 ] && [ $((kill % 4)) -ne 0 ] && break
        "$cli" -q "$work/zone.dns" &
        pid=$!
        sleep "0.$(printf '%06d' $(( RANDOM * 32768 % span )))"
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
      done
      [ -e "$work/.zone.dns.tarnvel-resume" ] && resumed=$((resumed + 1))
      "$cli" -q "$work/zone.dns" || { echo "FAIL: $cli $input kill $kill: the finishing run failed"; failures=$((failures + 1)); }
      cmp -s "$work/zone.dns" "$work/expected.dns" || { echo "FAIL: $cli $input kill $kill: not exactly repaired"; failures=$((failures + 1)); }
    done
    echo "$cli $input: $kills kills within ${span} us, $resumed left a crash record, every file finished exactly"
  done
done
[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
