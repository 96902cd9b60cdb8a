#!/usr/bin/env bash
# Makes docs/screenshot-windows.png: Tarnvel.exe under Wine on a private Xvfb display, after a drop of a
# copy of tests/data/sample.dns (made by tarnvel-drop.exe as the shell makes a drop). Needs the win32
# build, the win32-tests build (make test builds both), Xvfb and ImageMagick; ends every process it starts.
# usage: screenshot-windows.sh [drop|find|menu] [OUT]
#   drop (the default): after a drop of sample.dns and a small hosts.txt, docs/screenshot-windows.png
#   find: after a drop of sample.dns, the Find dialog open and "space" found, docs/windows-find.png
#   menu: after a drop of sample.dns, the log's context menu open, docs/windows-menu.png
# find and menu are brought up by window_probe.exe --show (tests/shipped/), and take the whole screen's
# part that holds the window and what it opened.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bin=$root/build/win32/bin
tools=$root/build/win32-tests/tests/bin  # tarnvel-drop.exe, from the Windows test programs' build
probe=$root/build/win32/tests/bin/window_probe.exe
mode=drop
case ${1:-} in drop|find|menu) mode=$1; shift ;; esac
case $mode in
  drop) out=${1:-$root/docs/screenshot-windows.png} ;;
  *) out=${1:-$root/docs/windows-$mode.png} ;;
esac
state=$root/build/win32/screenshot
mkdir -p "$state" "$(dirname "$out")"

. "$root/testing/wine/wine_env.sh" "$state"   # StopPrefix, and the tests' Wine settings
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$state/display" </dev/null >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  [ -d "$state/prefix" ] && StopPrefix "$state/prefix"
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -f "$state/display"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$state/display" ] && break; sleep 0.1; done
# Again, now with the display: a virtual desktop that Wine draws itself, frame and title bar included.
. "$root/testing/wine/wine_env.sh" "$state"
EnsurePrefix
EnsureServices ""

work=$(mktemp -d)
cp "$root/tests/data/sample.dns" "$work/sample.dns"
printf '1 1.2.3.4 host\r\n2 5.6.7.8 bad name\r\n3 9.9.9.9 *\r\n' > "$work/hosts.txt"
wine "$bin/Tarnvel.exe" </dev/null >/dev/null 2>&1 &
dropped=("$(winepath -w "$work/sample.dns")")
[ "$mode" = drop ] && dropped+=("$(winepath -w "$work/hosts.txt")")
report=$(wine "$tools/tarnvel-drop.exe" "${dropped[@]}")
echo "$report"
sleep 2  # the window repaints once the drop is done and its message loop runs again
read -r x y width height < <(echo "$report" | sed -n 's/^window: //p' | tr -d '\r')
if [ "$mode" != drop ]; then
  wine "$probe" --show "$mode"
  sleep 2
  width=$((width + 280)) height=$((height + 60))  # room for the dialog or the menu beside and below
fi
import -window root -crop "${width}x${height}+${x}+${y}" +repage "$out"
echo "screenshot-windows: wrote $out (${width}x${height}); the repaired sample:"
cat "$work/sample.dns"
rm -rf "$work"
