#!/usr/bin/env bash
# What one line of the Windows log pane costs as its text grows: builds bench/log_pane_bench_win32.cpp
# with mingw-w64 and runs it under Wine on a virtual display (Xvfb). usage: log_pane_bench.sh [LINES] [SLICE] [quiet|hidden]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${BENCH_OUT:-$here/../build/bench}
mkdir -p "$out"
i686-w64-mingw32-g++ -O2 -static -o "$out/log_pane_bench.exe" "$here/log_pane_bench_win32.cpp" -luser32 -lgdi32
export WINEDEBUG=-all
xvfb-run -a -s "-screen 0 1024x768x24" wine "$out/log_pane_bench.exe" "${1:-5000}" "${2:-500}" ${3:-}
