#!/usr/bin/env bash
# What one line of the Windows log pane costs as its text grows: runs log_pane_bench.exe (bench/
# log_pane_bench_win32.cpp, built by the bench-win32 preset) under Wine on a virtual display (Xvfb).
# usage: log_pane_bench.sh [LINES] [SLICE] [quiet|hidden]   (after `cmake --build --preset bench-win32`)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=${BENCH_PROGRAM:-$here/../build/bench-win32/bin/log_pane_bench.exe}
export WINEDEBUG=-all
xvfb-run -a -s "-screen 0 1024x768x24" wine "$program" "${1:-5000}" "${2:-500}" ${3:-}
