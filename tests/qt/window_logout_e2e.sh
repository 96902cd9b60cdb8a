#!/usr/bin/env bash
# The session's end during a repair, from a session manager of the test's own (testing/session_manager.cpp)
# on a real X server. A log-out (SaveYourself with shutdown) must be answered only once the file is safe:
# repaired up to a line boundary, the rest as it was, and the cut made; the copy that the session manager
# takes when the window says it is done is then the file as it stays. The queued file of the drop is not
# started. Then either the session ends (Die), and the window with it, with exit status 0; or the log-out
# is cancelled, and the window goes on: its log ends with the stop, its title is back to the program's
# name, and a second drop is repaired in full.
# Repairing the stopped file again must give exactly the bytes of one repair without a stop.
# Exit status 77 (skipped) where Qt registers with no session manager.
# usage: window_logout_e2e.sh TARNVEL XDND_SOURCE TARNVEL_CLI SESSION_MANAGER
set -euo pipefail
tarnvel=$1
source_client=$2
cli=$3
session_manager=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../testing/xvfb_session.sh
. "$here/../../testing/xvfb_session.sh"
# shellcheck source=../../testing/stopped_file.sh
. "$here/../../testing/stopped_file.sh"
Skipped=77

work=$(mktemp -d)
tarnvel_pid=
drop_pid=
manager_pid=
cleanup() {
  exec 4>&-  # the session manager's cues: at their end it removes its sockets and ends
  [ -n "$tarnvel_pid" ] && kill -KILL "$tarnvel_pid" 2>/dev/null || true
  [ -n "$drop_pid" ] && kill "$drop_pid" 2>/dev/null || true
  [ -n "$manager_pid" ] && wait "$manager_pid" 2>/dev/null || true
  stop_xvfb
  stop_watching_for_hang
  rm -rf "$work"
}
trap cleanup EXIT
watch_for_hang 100  # the test's limit is 120 s; it takes some 10
# Waits up to 10 s for the window to end after what (the case's label first); fails unless it exits 0.
expect_window_ended() {
  for _ in $(seq 500); do kill -0 "$tarnvel_pid" 2>/dev/null || break; sleep 0.02; done
  kill -0 "$tarnvel_pid" 2>/dev/null && fail "$1: still running 10 s after $2"
  local status=0
  wait "$tarnvel_pid" || status=$?
  tarnvel_pid=
  [ "$status" -eq 0 ] || fail "$1: exit status $status after $2, expected 0"
}
# Ends the drop's source client, whatever state it is in.
end_drop() {
  end_child "$drop_pid" xdnd_source
  drop_pid=
}
fail() {
  echo "FAIL: $*" >&2
  for out in "$work"/manager.out "$work"/drop.out "$work"/drop2.out "$work"/tarnvel.out; do
    [ -s "$out" ] && { echo "--- $(basename "$out")"; tail -n 20 "$out"; } >&2
  done
  exit 1
}

# Waits until FILE has a line matching PATTERN while the window runs (or, with "exit", whether it runs or not).
wait_for_line() {
  local file=$1 pattern=$2
  for _ in $(seq 1500); do  # waits for a state, bounded
    grep -qE "$pattern" "$file" && return 0
    [ "${3:-}" = exit ] || kill -0 "$tarnvel_pid" 2>/dev/null || return 1
    sleep 0.02
  done
  return 1
}

write_long_dns "$work/original.dns" 400000
cp "$work/original.dns" "$work/expected.dns"
"$cli" "$work/expected.dns" >/dev/null || fail "tarnvel-cli could not repair the original"
queued=$'1 1.2.3.4 a b\n'

# One log-out during the repair of big.dns, then the session's END: die or cancel.
log_out_once() {
  local end=$1
  cp "$work/original.dns" "$work/big.dns"
  printf '%s' "$queued" >"$work/queued.dns"
  : >"$work/manager.out"
  start_xvfb "$work"
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  rm -f "$work/cues"
  mkfifo "$work/cues"
  "$session_manager" --copy-at-done "$work/big.dns" "$work/at-done.dns" <"$work/cues" >"$work/manager.out" 2>&1 &
  manager_pid=$!
  exec 4>"$work/cues"
  for _ in $(seq 500); do grep -q '^listening ' "$work/manager.out" && break; sleep 0.02; done
  local address
  address=$(sed -n 's/^listening //p' "$work/manager.out")
  [ -n "$address" ] || fail "the session manager is not listening"
  SESSION_MANAGER=$address ICEAUTHORITY=$work/iceauthority "$tarnvel" >"$work/tarnvel.out" 2>&1 &
  tarnvel_pid=$!
  "$source_client" --timeout 60 --settle 60000 "file://$work/big.dns" "file://$work/queued.dns" >"$work/drop.out" 2>&1 &
  drop_pid=$!
  # The window registers while the toolkit starts, before its window exists.
  wait_for_line "$work/drop.out" '^window ' || fail "$end: the window did not show"
  if ! grep -q '^registered ' "$work/manager.out"; then
    grep -q 'Session management error' "$work/tarnvel.out" && fail "$end: the window could not register"
    echo "skipped: this Qt registers with no session manager"
    exit "$Skipped"
  fi
  local why
  why=$(wait_for_progress_title "$work/drop.out" "$drop_pid" big.dns) || fail "$end: $why"

  echo shutdown >&4
  wait_for_line "$work/manager.out" '^done ' || fail "$end: no SaveYourselfDone"
  grep -qx 'done 1' "$work/manager.out" || fail "$end: the window's save failed"
  if [ "$end" = die ]; then
    echo die >&4
    expect_window_ended die "Die"
    wait_for_line "$work/manager.out" '^closed$' exit || fail "die: the window's connection did not close"
  else
    echo cancel >&4
    wait_for_line "$work/manager.out" '^cancelled$' || fail "cancel: the session manager did not cancel"
  fi
  end_drop

  cmp -s "$work/big.dns" "$work/at-done.dns" || fail "$end: the file changed after the window said it was done"
  [ "$(cat "$work/queued.dns")" = "${queued%$'\n'}" ] || fail "$end: the queued file was started"
  why=$(check_stopped_file "$end" "$work/original.dns" "$work/big.dns" "$work/expected.dns" "$cli") || fail "$why"
  echo "$why"

  if [ "$end" = cancel ]; then
    # The window shows the stopped file's end, as after any stop: its last two log lines, as the user
    # would copy them out of the window.
    local window doneLines
    window=$(grep -m 1 '^window ' "$work/drop.out" | cut -d' ' -f2)
    xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers ctrl+End shift+Up shift+Up ctrl+c
    "$source_client" --timeout 10 --clipboard >"$work/log-end.txt" || fail "cancel: no log on the clipboard"
    doneLines=$(echo "$why" | sed -n 's/.* stopped after \([0-9]*\) of .*/\1/p')
    printf 'stopped, the rest is kept as it was\nStopped. %s lines, Nk, Nms\n' "$doneLines" >"$work/log-end-expected.txt"
    sed -E 's/ [0-9]+k, [0-9]+ms$/ Nk, Nms/' "$work/log-end.txt" | diff "$work/log-end-expected.txt" - ||
      fail "cancel: the log does not end with the stop"
    # The session goes on, and so does the window: a new drop, which finds the window by the program's
    # name in its title, is repaired in full.
    cp "$work/original.dns" "$work/again.dns"
    "$source_client" --timeout 60 --settle 60000 "file://$work/again.dns" >"$work/drop2.out" 2>&1 &
    drop_pid=$!
    # The program's name comes back as the file ends (its 100 % title can be replaced by it before the
    # source reads it); the file is cut to its length right after.
    wait_for_line "$work/drop2.out" '^title [0-9]+ Tarnvel$' || fail "cancel: the second drop was not repaired"
    for _ in $(seq 50); do
      cmp -s "$work/again.dns" "$work/expected.dns" && break
      sleep 0.1
    done
    cmp -s "$work/again.dns" "$work/expected.dns" || fail "cancel: the second drop is not one full repair"
    end_drop
    "$source_client" --timeout 5 --close
    expect_window_ended cancel "the close"
  fi
  exec 4>&-
  wait "$manager_pid" 2>/dev/null || true
  manager_pid=
  stop_xvfb
}

log_out_once die
log_out_once cancel
echo "ok: a log-out waited for the stop at a line boundary; Die ended the window, a cancelled one let it go on"
