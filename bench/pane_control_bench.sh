#!/usr/bin/env bash
# What a big drop's log costs each candidate log pane control: runs pane_control_bench.exe (bench/
# pane_control_bench_win32.cpp, built by the bench-win32 preset) under Wine, with the tests' Wine setup,
# on a private Xvfb.
# usage: pane_control_bench.sh [LINES] [BATCH] [edit|rich20|rich50]... [excerpt]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${BENCH_PROGRAM:-$root/build/bench-win32/bin/pane_control_bench.exe}
state=$(mktemp -d /dev/shm/tarnvel-pane-bench.XXXXXX)
xvfb=
cleanup() {
  [ -d "$state/prefix" ] && StopPrefix "$state/prefix"
  [ -n "$xvfb" ] && { kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; }
  rm -rf "$state"
}
trap cleanup EXIT
# shellcheck source=../testing/wine/wine_env.sh
. "$root/testing/wine/wine_env.sh" "$state"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$state/display" </dev/null >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$state/display" ] && break; sleep 0.1; done
. "$root/testing/wine/wine_env.sh" "$state"
EnsurePrefix
EnsureServices ""
wine "$program" "$@"
