#!/usr/bin/env bash
# The Linux window as assistive technology reads it, over AT-SPI: on an Xvfb display and a D-Bus session
# of its own, with the accessibility bus running, drops two files with hostile names (a paragraph
# separator that would start a fake "Finished." line and a fake block; a right-to-left override that
# would turn the extension around) and reads the window's role and name, the log's role and name, and
# the log's text through the AT-SPI interfaces that screen readers use (gdbus calls on the bus).
# usage: atspi_e2e.sh TARNVEL XDND_SOURCE AT_SPI_BUS_LAUNCHER
set -euo pipefail
tarnvel=$1
source_client=$2
launcher=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../testing/xvfb_session.sh
. "$here/../../testing/xvfb_session.sh"

work=$(mktemp -d)
tarnvel_pid=
launcher_pid=
bus_pid=
cleanup() {
  [ -n "$tarnvel_pid" ] && kill "$tarnvel_pid" 2>/dev/null || true
  [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null || true
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

start_xvfb "$work"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$work/bus" 4>"$work/bus.pid"
bus_pid=$(cat "$work/bus.pid")
export DBUS_SESSION_BUS_ADDRESS
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
"$launcher" --launch-immediately >/dev/null 2>&1 &
launcher_pid=$!
a11y=
for _ in $(seq 100); do
  a11y=$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress 2>/dev/null |
         sed -n "s/^('\(.*\)',)$/\1/p") && [ -n "$a11y" ] && break
  sleep 0.05
done
[ -n "$a11y" ] || fail "no accessibility bus"

mkdir "$work/files"
fake=$'a\u2029Finished. 1 lines, 0k, 0ms\u2029** zone2.dns'
turned=$'rtl\u202Egnp.exe.dns'
printf '1 1.2.3.4 a\n' >"$work/files/$fake"
printf '1 1.2.3.4 a\n' >"$work/files/$turned"
uri() { python3 -c 'import sys, urllib.parse; print("file://" + urllib.parse.quote(sys.argv[1]))' "$1"; }

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$tarnvel" >"$work/tarnvel.out" 2>&1 &
tarnvel_pid=$!
"$source_client" --timeout 20 --settle 500 "$(uri "$work/files/$fake")" "$(uri "$work/files/$turned")" >"$work/drop.out" ||
  fail "drop: $(cat "$work/drop.out")"

call() {  # DESTINATION PATH METHOD [ARGUMENT...]
  local destination=$1 path=$2 method=$3
  shift 3
  gdbus call --address "$a11y" --dest "$destination" --object-path "$path" --method "$method" -- "$@"
}
app=$(call org.a11y.atspi.Registry /org/a11y/atspi/accessible/root org.a11y.atspi.Accessible.GetChildren |
      grep -o "(':[0-9.]*'" | head -n 1 | tr -d "('")
[ -n "$app" ] || fail "the window is not on the accessibility bus"
children() { call "$app" "$1" org.a11y.atspi.Accessible.GetChildren | grep -o "objectpath '[^']*'" | sed "s/objectpath '//; s/'$//"; }
role() { call "$app" "$1" org.a11y.atspi.Accessible.GetRoleName; }
name() { call "$app" "$1" org.freedesktop.DBus.Properties.Get org.a11y.atspi.Accessible Name; }

window=$(children /org/a11y/atspi/accessible/root | head -n 1)
[ "$(role "$window")" = "('frame',)" ] || fail "the window's role is $(role "$window"), not frame"
[ "$(name "$window")" = "(<'Tarnvel'>,)" ] || fail "the window's name is $(name "$window")"
log=
for child in $(children "$window"); do
  [ "$(name "$child")" = "(<'Log'>,)" ] && log=$child
done
[ -n "$log" ] || fail "no child of the window is named Log"
[ "$(role "$log")" = "('text',)" ] || fail "the log's role is $(role "$log"), not text"

# gdbus writes the text in GVariant's notation: a backslash as \\, a separator or an override as \u2029 or
# \u202e. The log must hold the escapes as text (\\u2029) and no separator or override itself.
text=$(call "$app" "$log" org.a11y.atspi.Text.GetText 0 -1)
printf '%s\n' "$text" >"$work/text"
grep -qF '\n** a\\u2029Finished. 1 lines, 0k, 0ms\\u2029** zone2.dns\n' "$work/text" || fail "the fake name is not shown escaped: $text"
grep -qF '\n** rtl\\u202Egnp.exe.dns\n' "$work/text" || fail "the turned name is not shown escaped: $text"
grep -qiP '(?<!\\)\\u20(28|29|2[a-e])' "$work/text" && fail "the log holds a separator or a bidirectional control: $text"
[ "$(grep -o 'Finished\. 1 lines' "$work/text" | wc -l)" -eq 3 ] || fail "not one finish line for each file and the escaped one: $text"
# The log is read-only over the bus too: no program on it can rewrite the text a user reads.
call "$app" "$log" org.a11y.atspi.EditableText.SetTextContents "GONE" >/dev/null 2>&1 || true
call "$app" "$log" org.a11y.atspi.EditableText.InsertText 0 "FAKE " 5 >/dev/null 2>&1 || true
after=$(call "$app" "$log" org.a11y.atspi.Text.GetText 0 -1)
[ "$after" = "$text" ] || fail "a program on the accessibility bus changed the log: $after"
echo "ok: window 'frame' named Tarnvel, log 'text' named Log, both names escaped over AT-SPI, the log read-only there"
