#!/usr/bin/env bash
# Takes the pictures of the native window: on an Xvfb display of its own, the real program after a
# real XDND drop of a copy of the sample DNS file (an excerpt in Latin-1, LF marks).
# - drop (the README's picture): a small CR LF file dropped with it (a CR mark), the screen cut to the
#   window.
# - find: then the keys a user presses (xdotool): Ctrl+F, "illegal space", Enter for the find bar with
#   its match selected (FIND.png); Ctrl+Home and Shift+F10 for the context menu at the caret (MENU.png,
#   cut to the window and the menu).
# Where openbox is installed it frames the window, title bar included; without it the picture shows
# the log alone.
# usage: scripts/linux-screenshot.sh [drop [OUTPUT.png] | find [FIND.png MENU.png]]   (after `make build`;
#        default drop, docs/tarnvel-linux.png; find: docs/linux-find.png docs/linux-menu.png)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-drop}
case $mode in
  drop) output=${2:-$root/docs/tarnvel-linux.png} ;;
  find) find_output=${2:-$root/docs/linux-find.png}; menu_output=${3:-$root/docs/linux-menu.png} ;;
  *) echo "usage: linux-screenshot.sh [drop [OUTPUT.png] | find [FIND.png MENU.png]]" >&2; exit 2 ;;
esac
bin=$root/build/native/bin
# shellcheck source=../testing/xvfb_session.sh
. "$root/testing/xvfb_session.sh"

work=$(mktemp -d)
tarnvel_pid=
wm_pid=
cleanup() {
  [ -n "$tarnvel_pid" ] && end_child "$tarnvel_pid" tarnvel
  [ -n "$wm_pid" ] && end_child "$wm_pid" openbox
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

cp "$root/tests/data/sample.dns" "$work/sample.dns"  # LF line ends, and a name in Latin-1 ("caf\xE9")
dropped=("file://$work/sample.dns")
if [ "$mode" = drop ]; then
  printf '1 1.2.3.4 host\r\n2 5.6.7.8 bad name\r\n' >"$work/hosts.txt"  # CR LF line ends
  dropped+=("file://$work/hosts.txt")
fi
start_xvfb "$work"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
if command -v openbox >/dev/null; then
  openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  sleep 0.5  # until it manages the screen
fi
"$bin/tarnvel" >/dev/null 2>&1 &
tarnvel_pid=$!
"$bin/xdnd_source" --timeout 20 --settle 500 "${dropped[@]}" >"$work/drop.out"
window=$(sed -n 's/^window \(0x[0-9a-f]*\) .*/\1/p' "$work/drop.out")

# The rectangle of the window, widened by the frame the window manager drew around it (none without one).
frame_geometry() {
  local extents
  extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ' ')
  xwininfo -id "$window" | awk -v extents="${extents:-0,0,0,0}" '
    /Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width/{w=$NF} /Height/{h=$NF}
    END{split(extents, e, ","); print x-e[1], y-e[3], x+w+e[2], y+h+e[4]}'
}
# The rectangle that holds the window and every other visible window of the program (its menu), as
# WIDTHxHEIGHT+X+Y for import.
program_geometry() {
  {
    frame_geometry
    for id in $(xdotool search --onlyvisible --pid "$tarnvel_pid" 2>/dev/null); do
      xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width/{w=$NF}
                                /Height/{h=$NF} END{print x, y, x+w, y+h}'
    done
  } | awk 'NR==1{l=$1; t=$2; r=$3; b=$4} {if($1<l)l=$1; if($2<t)t=$2; if($3>r)r=$3; if($4>b)b=$4}
           END{print r-l "x" b-t "+" l "+" t}'
}
# A picture of the screen cut to geometry.
shoot() {
  mkdir -p "$(dirname "$1")"
  import -window root -crop "$2" +repage "$1"
  echo "wrote $1 ($2)"
}

if [ "$mode" = drop ]; then
  sleep 0.2  # the window repaints once the drop is done
  shoot "$output" "$(frame_geometry | awk '{print $3-$1 "x" $4-$2 "+" $1 "+" $2}')"
else
  xdotool windowfocus --sync "$window"
  xdotool key --delay 50 ctrl+f
  xdotool type --delay 20 "illegal space"
  xdotool key Return
  sleep 0.3  # the search and the repaint
  shoot "$find_output" "$(program_geometry)"
  xdotool key Escape  # the bar closes and the log has the keys again
  xdotool key ctrl+Home shift+F10
  sleep 0.3  # the menu is up
  shoot "$menu_output" "$(program_geometry)"
  xdotool key Escape
fi

"$bin/xdnd_source" --timeout 5 --close
wait "$tarnvel_pid" || true
tarnvel_pid=
