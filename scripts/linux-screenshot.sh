#!/usr/bin/env bash
# Takes the README's picture of the native window: on an Xvfb display of its own, the real program
# after a real XDND drop of a copy of the sample DNS file (an excerpt in Latin-1, LF marks) and a small
# CR LF file (a CR mark), the screen cut to the window. Where openbox
# is installed it frames the window, title bar included; without it the picture shows the log alone.
# usage: scripts/linux-screenshot.sh [OUTPUT.png]   (after `make build`; default docs/tarnvel-linux.png)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
output=${1:-$root/docs/tarnvel-linux.png}
bin=$root/build/native/bin
# shellcheck source=../testing/xvfb_session.sh
. "$root/testing/xvfb_session.sh"

work=$(mktemp -d)
tarnvel_pid=
wm_pid=
cleanup() {
  [ -n "$tarnvel_pid" ] && kill "$tarnvel_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

cp "$root/tests/data/sample.dns" "$work/sample.dns"  # LF line ends, and a name in Latin-1 ("caf\xE9")
printf '1 1.2.3.4 host\r\n2 5.6.7.8 bad name\r\n' >"$work/hosts.txt"  # CR LF line ends
start_xvfb "$work"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
if command -v openbox >/dev/null; then
  openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  sleep 0.5  # until it manages the screen
fi
"$bin/tarnvel" >/dev/null 2>&1 &
tarnvel_pid=$!
"$bin/xdnd_source" --timeout 20 --settle 500 "file://$work/sample.dns" "file://$work/hosts.txt" >"$work/drop.out"
window=$(sed -n 's/^window \(0x[0-9a-f]*\) .*/\1/p' "$work/drop.out")
sleep 0.2  # the window repaints once the drop is done
# The client area, widened by the frame the window manager drew around it (none without one).
extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ' ')
geometry=$(xwininfo -id "$window" | awk -v extents="${extents:-0,0,0,0}" '
  /Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width/{w=$NF} /Height/{h=$NF}
  END{split(extents, e, ","); print w+e[1]+e[2] "x" h+e[3]+e[4] "+" x-e[1] "+" y-e[3]}')
mkdir -p "$(dirname "$output")"
import -window root -crop "$geometry" +repage "$output"
"$bin/xdnd_source" --timeout 5 --close
wait "$tarnvel_pid" || true
tarnvel_pid=
echo "wrote $output ($geometry)"
