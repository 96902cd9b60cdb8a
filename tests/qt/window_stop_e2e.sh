#!/usr/bin/env bash
# The window stopped during a repair, on a real X server: its display ended (the server killed), and
# SIGTERM, SIGINT and SIGHUP sent to it. Each time the file must be repaired up to a line boundary and
# kept as it was after it, the exit status must say why, and repairing the file again must give exactly
# the bytes of one repair without a stop. The stop comes once the server has seen the first progress
# title of the repair: the pass is then under way, with nine tenths of the file still before it.
# usage: window_stop_e2e.sh TARNVEL XDND_SOURCE TARNVEL_CLI
set -euo pipefail
tarnvel=$1
source_client=$2
cli=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../testing/xvfb_session.sh
. "$here/../../testing/xvfb_session.sh"

work=$(mktemp -d)
tarnvel_pid=
drop_pid=
cleanup() {
  [ -n "$tarnvel_pid" ] && kill -KILL "$tarnvel_pid" 2>/dev/null || true
  [ -n "$drop_pid" ] && kill "$drop_pid" 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for out in "$work"/drop.out "$work"/tarnvel.out; do
    [ -s "$out" ] && { echo "--- $(basename "$out")"; tail -n 20 "$out"; } >&2
  done
  exit 1
}

# Every line bad and logged, each salvaged: a pass long enough to be stopped in its middle.
lines=400000
seq 1 "$lines" | awk '{ printf "%d 10.0.%d.%d bad name\n", $1, $1 % 200, $1 % 250 }' >"$work/original.dns"
cp "$work/original.dns" "$work/expected.dns"
"$cli" "$work/expected.dns" >/dev/null || fail "tarnvel-cli could not repair the original"

# One run: the window repairs a copy of the file, and how stops it.
stop_once() {
  local how=$1 expected_status=$2
  cp "$work/original.dns" "$work/big.dns"
  start_xvfb "$work"
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  "$tarnvel" >"$work/tarnvel.out" 2>&1 &
  tarnvel_pid=$!
  # The window repairs on a thread of its own: the drop is over at once, its titles come after it.
  "$source_client" --timeout 60 --settle 60000 "file://$work/big.dns" >"$work/drop.out" 2>&1 &
  drop_pid=$!
  local seen=
  for _ in $(seq 1500); do  # waits for a state: the first progress title on the server
    grep -qE '^title [0-9]+ big\.dns - [0-9]+%$' "$work/drop.out" && { seen=1; break; }
    kill -0 "$drop_pid" 2>/dev/null || break
    sleep 0.02
  done
  [ -n "$seen" ] || fail "$how: no progress title seen"
  grep -qE '^title [0-9]+ big\.dns - 100%$' "$work/drop.out" && fail "$how: the repair was over before the stop"
  if [ "$how" = display ]; then stop_xvfb; else kill -s "$how" "$tarnvel_pid"; fi
  for _ in $(seq 500); do kill -0 "$tarnvel_pid" 2>/dev/null || break; sleep 0.02; done
  kill -0 "$tarnvel_pid" 2>/dev/null && fail "$how: still running 10 s after the stop"
  local status=0
  wait "$tarnvel_pid" || status=$?
  tarnvel_pid=
  kill "$drop_pid" 2>/dev/null || true
  wait "$drop_pid" 2>/dev/null || true
  drop_pid=
  stop_xvfb
  [ "$status" -eq "$expected_status" ] || fail "$how: exit status $status, expected $expected_status"

  # Repaired lines, then original ones: nothing lost, doubled or torn.
  awk -v how="$how" 'NR == FNR { original[FNR] = $0; count = FNR; next }
    { repaired = original[FNR]; sub(/ bad name$/, " *", repaired)
      if (!rest && $0 == repaired) { done++; next }
      rest = 1
      if ($0 != original[FNR]) { print how ": line " FNR " torn: " $0; bad = 1; exit } }
    END { if (bad) exit 1
          if (FNR != count) { print how ": " FNR " lines, expected " count; exit 1 }
          if (done == 0 || done == count) { print how ": " done " of " count " lines repaired: no stop in the middle"; exit 1 }
          print how ": stopped after " done " of " count " lines" }' "$work/original.dns" "$work/big.dns" ||
    fail "$how: the file is not repaired lines followed by the rest as it was"
  "$cli" "$work/big.dns" >/dev/null || fail "$how: tarnvel-cli could not repair the stopped file"
  cmp -s "$work/big.dns" "$work/expected.dns" || fail "$how: stopped then repaired again differs from one repair"
}

stop_once display 1
stop_once TERM 143
stop_once INT 130
stop_once HUP 129
echo "ok: display lost, SIGTERM, SIGINT and SIGHUP each stopped at a line boundary"
