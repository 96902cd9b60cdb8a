#!/usr/bin/env bash
# What a large drop costs each front end, in one run: tarnvel-cli and the Linux window (on a private
# Xvfb), tarnvel-cli.exe and Tarnvel.exe under Wine (on another), on DNS files with 5 % bad lines made by
# dns_gen. The time of a window is from the drop to its log shown in full (the Linux window: its title
# back to "Tarnvel", which comes after the log's last line; Tarnvel.exe: the drop released, which it does
# once the drop's log is shown); peak memory is the process's peak resident set.
# Then one drop of MANY_FILES (default 400) files of 4 KiB each on each window, against each command
# line over the same files: what a drop of many small files costs beyond their repairs.
# usage: bench/window_bench.sh [SIZE_MIB...]     (after `make build` and the win32-tests build of
# tarnvel-drop.exe, as `make screenshot-windows` makes it; default 128 512)
#
# With --linux-memory, only the Linux window's memory on each large drop, against the log's text (the
# bytes of tarnvel-cli's log of the same file): its private memory (Private_Clean + Private_Dirty of
# every mapping but the file's, sampled every millisecond by peak_private.py) beyond what it held idle,
# and VmHWM beyond the idle VmHWM and the file's size. Each program given with --window (default the
# native build's tarnvel) is measured in the same run, one after the other on each file; the time is
# from the drop to the window's last title, as below.
# usage: bench/window_bench.sh --linux-memory [--window PROGRAM]... [SIZE_MIB...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$root/build/native/bin
win32=$root/build/win32/bin
tools=$root/build/win32-tests/tests/bin  # tarnvel-drop.exe, from the Windows test programs' build
memory_only=
windows=()
if [ "${1:-}" = "--linux-memory" ]; then
  memory_only=1
  shift
  while [ "${1:-}" = "--window" ]; do windows+=("$(realpath "$2")"); shift 2; done
  [ ${#windows[@]} -gt 0 ] || windows=("$native/tarnvel")
fi
[ -n "$memory_only" ] || [ -x "$tools/tarnvel-drop.exe" ] || { echo "window_bench: no $tools/tarnvel-drop.exe (cmake --build --preset win32-tests --target tarnvel-drop)" >&2; exit 1; }
work=$(mktemp -d /dev/shm/tarnvel-window-bench.XXXXXX)
state=$work/wine
settle=1000  # ms the XDND source waits after the last title; taken off the window's time
g++ -O2 -o "$work/dns_gen" "$root/bench/dns_gen.cpp"

# shellcheck source=../testing/xvfb_session.sh
. "$root/testing/xvfb_session.sh"
xvfb_wine=
cleanup() {
  stop_xvfb
  if [ -n "$xvfb_wine" ]; then
    [ -d "$state/prefix" ] && StopPrefix "$state/prefix"
    end_child "$xvfb_wine" Xvfb
  fi
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$work"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
linux_display=$DISPLAY

if [ -n "$memory_only" ]; then
  kib() { sed -n "s/^$1:[[:space:]]*\([0-9]*\) kB/\1/p" "/proc/$2/status"; }
  mib() { printf '%.1f' "$(echo "$1 / 1024" | bc -l)"; }
  printf '| file | log text (MiB) | window | time (s) | idle private (MiB) | private beyond idle (MiB) | VmHWM beyond idle and file (MiB) | goal: 2 x log + 8 (MiB) |\n'
  printf '|---|---|---|---|---|---|---|---|\n'
  for size in "${@:-128 512}"; do
    "$work/dns_gen" "$work/original.dns" $((size * 1024 * 1024)) --bad 0.05
    cp "$work/original.dns" "$work/f.dns"
    t0=$(date +%s.%N); "$native/tarnvel-cli" "$work/f.dns" >"$work/cli.log"; t1=$(date +%s.%N)
    log=$(( $(stat -c %s "$work/cli.log") / 1024 ))
    file=$(( $(stat -c %s "$work/original.dns") / 1024 ))
    printf '| %s MiB, 5 %% bad | %s | tarnvel-cli | %.2f | | | | |\n' "$size" "$(mib "$log")" "$(echo "$t1 - $t0" | bc -l)"
    for program in "${windows[@]}"; do
      cp "$work/original.dns" "$work/f.dns"
      DISPLAY=$linux_display "$program" >/dev/null 2>&1 &
      pid=$!
      sleep 1  # until its window is up
      idle=$(python3 "$root/bench/peak_private.py" --exclude "$work/f.dns" --pid "$pid" --seconds 0.5)
      idleHwm=$(kib VmHWM "$pid")
      python3 "$root/bench/peak_private.py" --exclude "$work/f.dns" --pid "$pid" >"$work/peak" &
      sampler=$!
      t0=$(date +%s.%N)
      DISPLAY=$linux_display "$native/xdnd_source" --timeout 900 --settle $settle "file://$work/f.dns" >"$work/drop.out"
      t1=$(date +%s.%N)
      tail -n 1 "$work/drop.out" | grep -q ' Tarnvel$' || echo "note: the window's last title was not Tarnvel"
      hwm=$(kib VmHWM "$pid")
      DISPLAY=$linux_display "$native/xdnd_source" --timeout 5 --close >/dev/null
      wait "$pid" || true
      wait "$sampler"
      printf '| %s MiB, 5 %% bad | %s | %s | %.2f | %s | %s | %s | %s |\n' "$size" "$(mib "$log")" "${program#"$root"/}" \
        "$(echo "$t1 - $t0 - $settle / 1000" | bc -l)" "$(mib "$idle")" \
        "$(mib "$(( $(cat "$work/peak") - idle ))")" "$(mib "$(( hwm - idleHwm - file ))")" "$(mib "$(( 2 * log + 8192 ))")"
    done
  done
  exit 0
fi

mkdir -p "$state"
# shellcheck source=../testing/wine/wine_env.sh
. "$root/testing/wine/wine_env.sh" "$state"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$state/display" </dev/null >/dev/null 2>&1 &
xvfb_wine=$!
for _ in $(seq 100); do [ -s "$state/display" ] && break; sleep 0.1; done
. "$root/testing/wine/wine_env.sh" "$state"
EnsurePrefix
EnsureServices ""

now() { date +%s.%N; }
# Drops the URIs on a new Linux window; sets window to the seconds from the drop to its last title (the
# XDND source's settling left out) and leaves the window's peak memory in $work/mem.
drop_on_linux_window() {
  DISPLAY=$linux_display /usr/bin/time -f %M -o "$work/mem" "$native/tarnvel" >/dev/null 2>&1 &
  local pid=$! t0 t1
  sleep 1  # until its window is up
  t0=$(now)
  DISPLAY=$linux_display "$native/xdnd_source" --timeout 900 --settle $settle "$@" >"$work/drop.out"
  t1=$(now)
  tail -n 1 "$work/drop.out" | grep -q ' Tarnvel$' || echo "note: the Linux window's last title was not Tarnvel"
  DISPLAY=$linux_display "$native/xdnd_source" --timeout 5 --close >/dev/null
  wait "$pid" || true
  window=$(echo "$t1 - $t0 - $settle / 1000" | bc -l)
}
printf '| file | front end | time (s) | vs its CLI | peak memory (MiB) |\n|---|---|---|---|---|\n'
for mib in "${@:-128 512}"; do
  for size in $mib; do
    "$work/dns_gen" "$work/original.dns" $((size * 1024 * 1024)) --bad 0.05
    cp "$work/original.dns" "$work/expected.dns"
    line() { printf '| %s MiB, 5 %% bad | %s | %.2f | %s | %s |\n' "$size" "$1" "$2" "$3" "$4"; }

    # tarnvel-cli
    cp "$work/original.dns" "$work/f.dns"
    t0=$(now); /usr/bin/time -f %M -o "$work/mem" "$native/tarnvel-cli" "$work/f.dns" >/dev/null; t1=$(now)
    cli=$(echo "$t1 - $t0" | bc); line "tarnvel-cli (native)" "$cli" 1 $(( $(cat "$work/mem") / 1024 ))
    cp "$work/f.dns" "$work/expected.dns"

    # the Linux window
    cp "$work/original.dns" "$work/f.dns"
    drop_on_linux_window "file://$work/f.dns"
    line "Linux window (Qt, Xvfb)" "$window" "$(printf '%.1f x' "$(echo "$window / $cli" | bc -l)")" $(( $(cat "$work/mem") / 1024 ))
    cmp -s "$work/f.dns" "$work/expected.dns" || echo "note: the Linux window's result differs from tarnvel-cli's"

    # tarnvel-cli.exe under Wine
    cp "$work/original.dns" "$work/f.dns"
    path=$(winepath -w "$work/f.dns")
    t0=$(now); wine "$win32/tarnvel-cli.exe" "$path" >/dev/null & pid=$!  # the loader becomes the program
    peak=0
    while kill -0 "$pid" 2>/dev/null; do
      hwm=$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$pid/status" 2>/dev/null || true)
      [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ] && peak=$hwm
      sleep 0.02
    done
    wait "$pid" || true; t1=$(now)
    wcli=$(echo "$t1 - $t0" | bc); line "tarnvel-cli.exe (Wine)" "$wcli" 1 $((peak / 1024))

    # Tarnvel.exe under Wine
    cp "$work/original.dns" "$work/f.dns"
    wine "$win32/Tarnvel.exe" </dev/null >/dev/null 2>&1 &
    exe=$!
    sleep 3  # until its window is up
    path=$(winepath -w "$work/f.dns")
    t0=$(now)
    wine "$tools/tarnvel-drop.exe" "$path" >"$work/drop.out" &
    drop=$!
    peak=0
    while kill -0 "$drop" 2>/dev/null; do
      hwm=$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$exe/status" 2>/dev/null || true)
      [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ] && peak=$hwm
      sleep 0.1
    done
    t1=$(now)
    shown=$(sed -n 's/^log shown \([0-9]*\) ms.*/\1/p' "$work/drop.out" | tr -d '\r')
    exeTime=$(echo "$t1 - $t0 - ${shown:-0} / 1000 - 0.5" | bc -l)  # the drop tool's own wait for a still log
    line "Tarnvel.exe (Wine, Xvfb)" "$exeTime" "$(printf '%.1f x' "$(echo "$exeTime / $wcli" | bc -l)")" $((peak / 1024))
    cmp -s "$work/f.dns" "$work/expected.dns" || echo "note: Tarnvel.exe's result differs from tarnvel-cli's"
    kill "$exe" 2>/dev/null || true  # done with it (its file is safe: the drop was released)
    wait "$exe" 2>/dev/null || true
  done
done

# Many small files in one drop. The window's time is from the drop to its last title (Linux) or the drop
# released (Tarnvel.exe), as above.
many=${MANY_FILES:-400}
mkdir -p "$work/many"
for i in $(seq "$many"); do "$work/dns_gen" "$work/many/f$i.dns" 4096 --bad 0.05 --seed "$i" >/dev/null; done
fresh() { rm -rf "$work/m"; cp -r "$work/many" "$work/m"; }
line() { printf '| %s files of 4 KiB, 5 %% bad | %s | %.2f | %s | %s |\n' "$many" "$1" "$2" "$3" "$4"; }
names=()
for i in $(seq "$many"); do names+=("f$i.dns"); done

fresh
t0=$(now); (cd "$work/m" && /usr/bin/time -f %M -o "$work/mem" "$native/tarnvel-cli" -q "${names[@]}" >/dev/null); t1=$(now)
cli=$(echo "$t1 - $t0" | bc); line "tarnvel-cli (native)" "$cli" 1 $(( $(cat "$work/mem") / 1024 ))

fresh
uris=()
for name in "${names[@]}"; do uris+=("file://$work/m/$name"); done
drop_on_linux_window "${uris[@]}"
line "Linux window (Qt, Xvfb)" "$window" "$(printf '%.1f x' "$(echo "$window / $cli" | bc -l)")" $(( $(cat "$work/mem") / 1024 ))

fresh
t0=$(now); (cd "$work/m" && wine "$win32/tarnvel-cli.exe" -q "${names[@]}" >/dev/null) || true; t1=$(now)
wcli=$(echo "$t1 - $t0" | bc); line "tarnvel-cli.exe (Wine)" "$wcli" 1 -

fresh
wine "$win32/Tarnvel.exe" </dev/null >/dev/null 2>&1 &
exe=$!
sleep 3  # until its window is up
t0=$(now)
(cd "$work/m" && wine "$tools/tarnvel-drop.exe" "${names[@]}" >"$work/drop.out") || true
t1=$(now)
shown=$(sed -n 's/^log shown \([0-9]*\) ms.*/\1/p' "$work/drop.out" | tr -d '\r')
exeTime=$(echo "$t1 - $t0 - ${shown:-0} / 1000 - 0.5" | bc -l)  # the drop tool's own wait for a still log
line "Tarnvel.exe (Wine, Xvfb)" "$exeTime" "$(printf '%.1f x' "$(echo "$exeTime / $wcli" | bc -l)")" -
kill "$exe" 2>/dev/null || true
wait "$exe" 2>/dev/null || true
