#!/usr/bin/env bash
# The window stopped during a repair, on a real X server: its display ended (the server killed), its X
# window destroyed by another client (as xdotool windowclose does), and SIGTERM, SIGINT and SIGHUP sent
# to it. Each time the file must be repaired up to a line boundary and
# kept as it was after it, the exit status must say why, and repairing the file again must give exactly
# the bytes of one repair without a stop. The stop comes once the server has seen the first progress
# title of the repair: the pass is then under way, with nine tenths of the file still before it. Last,
# the window killed (SIGKILL) there, twice: a window started again finishes the repair when the file is
# dropped on it.
# usage: window_stop_e2e.sh TARNVEL XDND_SOURCE TARNVEL_CLI
set -euo pipefail
tarnvel=$1
source_client=$2
cli=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../testing/xvfb_session.sh
. "$here/../../testing/xvfb_session.sh"
# shellcheck source=../../testing/stopped_file.sh
. "$here/../../testing/stopped_file.sh"

work=$(mktemp -d)
tarnvel_pid=
drop_pid=
cleanup() {
  [ -n "$tarnvel_pid" ] && kill -KILL "$tarnvel_pid" 2>/dev/null || true
  [ -n "$drop_pid" ] && kill "$drop_pid" 2>/dev/null || true
  stop_xvfb
  stop_watching_for_hang
  rm -rf "$work"
}
trap cleanup EXIT
watch_for_hang 150  # the test's limit is 180 s; it takes some 10
fail() {
  echo "FAIL: $*" >&2
  for out in "$work"/drop.out "$work"/tarnvel.out; do
    [ -s "$out" ] && { echo "--- $(basename "$out")"; tail -n 20 "$out"; } >&2
  done
  exit 1
}

write_long_dns "$work/original.dns" 400000
cp "$work/original.dns" "$work/expected.dns"
"$cli" "$work/expected.dns" >/dev/null || fail "tarnvel-cli could not repair the original"

# Starts the window on a server of its own and drops big.dns on it.
start_and_drop() {
  start_xvfb "$work"
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  "$tarnvel" >"$work/tarnvel.out" 2>&1 &
  tarnvel_pid=$!
  # The window repairs on a thread of its own: the drop is over at once, its titles come after it.
  "$source_client" --timeout 60 --settle 60000 "file://$work/big.dns" >"$work/drop.out" 2>&1 &
  drop_pid=$!
}

# The window repairs a copy of the file, and returns once the pass is under way (LABEL names it in
# what a failure says).
start_repair() {
  cp "$work/original.dns" "$work/big.dns"
  start_and_drop
  local why
  why=$(wait_for_progress_title "$work/drop.out" "$drop_pid" big.dns) || fail "$1: $why"
}

# One run: the window repairs a copy of the file, and how stops it.
stop_once() {
  local how=$1 expected_status=$2
  start_repair "$how"
  case $how in
    display) stop_xvfb ;;
    destroyed)
      local window
      window=$(sed -n 's/^window \(0x[0-9a-f]*\) .*/\1/p' "$work/drop.out" | head -n 1)
      [ -n "$window" ] || fail "destroyed: the drop named no window"
      xdotool windowclose "$window" ;;
    *) kill -s "$how" "$tarnvel_pid" ;;
  esac
  for _ in $(seq 500); do kill -0 "$tarnvel_pid" 2>/dev/null || break; sleep 0.02; done
  kill -0 "$tarnvel_pid" 2>/dev/null && fail "$how: still running 10 s after the stop"
  local status=0
  wait "$tarnvel_pid" || status=$?
  tarnvel_pid=
  end_child "$drop_pid" xdnd_source
  drop_pid=
  stop_xvfb
  [ "$status" -eq "$expected_status" ] || fail "$how: exit status $status, expected $expected_status"

  why=$(check_stopped_file "$how" "$work/original.dns" "$work/big.dns" "$work/expected.dns" "$cli") || fail "$why"
  echo "$why"
}

stop_once display 1
stop_once destroyed 0
stop_once TERM 143
stop_once INT 130
stop_once HUP 129

# Killed (SIGKILL, as the out-of-memory killer ends it) in the middle of the repair: the crash record
# beside the file lets a window started again finish the repair when the same file is dropped on it,
# to exactly the bytes of one repair without a kill.
killed_once() {
  start_repair KILL
  kill -KILL "$tarnvel_pid"
  wait "$tarnvel_pid" 2>/dev/null || true
  tarnvel_pid=
  end_child "$drop_pid" xdnd_source
  drop_pid=
  [ -e "$work/.big.dns.tarnvel-resume" ] || fail "KILL: no crash record beside the file"
  cmp -s "$work/big.dns" "$work/original.dns" && fail "KILL: nothing of the file was repaired before the kill"
  stop_xvfb  # a server of its own for the next window: the killed one's window may still stand in this one
  start_and_drop
  for _ in $(seq 1500); do  # waits for the record to go with the repair's end, bounded
    [ -e "$work/.big.dns.tarnvel-resume" ] || break
    kill -0 "$tarnvel_pid" 2>/dev/null || break
    sleep 0.02
  done
  [ -e "$work/.big.dns.tarnvel-resume" ] && fail "KILL: the dropped file's repair did not end"
  kill -TERM "$tarnvel_pid"
  wait "$tarnvel_pid" 2>/dev/null || true
  tarnvel_pid=
  end_child "$drop_pid" xdnd_source
  drop_pid=
  stop_xvfb
  cmp -s "$work/big.dns" "$work/expected.dns" || fail "KILL: killed, dropped again and finished, the file differs from one repair"
  echo "KILL: killed, then finished by the next drop"
}
killed_once
killed_once
echo "ok: display lost, window destroyed, SIGTERM, SIGINT and SIGHUP each stopped at a line boundary; killed, finished by the next drop"
