#!/usr/bin/env bash
# A repair killed under one build and finished by the other, on the same file: tarnvel-cli.exe under
# Wine (tarnvel-cli-killable.exe ends itself at a write step of its journal) finished by the native
# tarnvel-cli of build/native, and the native tarnvel-cli-killable (SIGKILL at the step) finished by
# tarnvel-cli.exe; at some steps the other build's recovery is killed in turn (it goes on in the first
# build's record, under that build's name) before it finishes. Each finishing run must resume (when the kill came after the first commit) and leave
# exactly what an uninterrupted repair gives, and no record under either build's name. Skipped (77)
# without the native build.
# Usage: cross_kill_test.sh NATIVE-BIN EMULATOR... KILLABLE CLI
set -euo pipefail
. "$(dirname "$0")/kill_support.sh"
bin=$1
native=$bin/tarnvel-cli
nativeKillable=$bin/tarnvel-cli-killable
shift
args=("$@")
cli=${args[-1]}
killable=${args[-2]}
emulator=("${args[@]:0:${#args[@]}-2}")
if [ ! -x "$native" ] || [ ! -x "$nativeKillable" ]; then
  echo "skipped: no native build at $bin"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME=$work/state  # the native runs' state folder; every record here lies beside the file
problems=()
# run BUILD PROGRAM [STEP]: a program of BUILD (windows or native) on zone.dns in the work folder,
# killed at STEP when given; its status.
run() {
  local build=$1 program=$2 status=0
  local -a command=("$program")
  [ "$build" = native ] || command=("${emulator[@]}" "$program")
  # The shell that waits for a program killed by a signal says so: those words go nowhere.
  { (cd "$work" && TARNVEL_KILL_STEP=${3:-} "${command[@]}" zone.dns >out 2>&1 </dev/null) || status=$?; } 2>/dev/null
  return "$status"
}
killed_status() { [ "$1" = native ] && echo 137 || echo 9; }

zone 60000 20 7 >"$work/input"  # some 2.2 MB: segments, growth and the cut
cp "$work/input" "$work/zone.dns"
run native "$native" || problems+=("the native repair fails")
mv "$work/zone.dns" "$work/repaired"
cp "$work/input" "$work/zone.dns"
run windows "$cli" || problems+=("the repair under Wine fails")
cmp -s "$work/zone.dns" "$work/repaired" || problems+=("the two builds repair the file differently")

# cross KILLED-BY FINISHED-BY: kills under one build at every step, finishes with the other.
cross() {
  local by=$1 with=$2 kills=0 resumed=0 k status
  local killer=$nativeKillable finisher=$cli
  [ "$by" = native ] || { killer=$killable; finisher=$native; }
  local recoveryKiller=$killable
  [ "$with" = native ] && recoveryKiller=$nativeKillable
  for k in $(kill_steps); do
    cp "$work/input" "$work/zone.dns"
    status=0
    run "$by" "$killer" "$k" || status=$?
    if [ "$status" -eq "$(killed_status "$by")" ]; then
      kills=$((kills + 1))
    elif [ "$status" -ne 0 ]; then
      problems+=("killed by $by at step $k: exits $status")
    fi
    if [ $((k % 5)) -eq 0 ]; then
      run "$with" "$recoveryKiller" $((k / 2 + 1)) || true  # the other build's recovery killed in turn
    fi
    status=0
    run "$with" "$finisher" || status=$?
    [ "$status" -eq 0 ] || problems+=("killed by $by at step $k: $with's finishing run exits $status: $(head -3 "$work/out")")
    if grep -q '^resuming a repair broken off at [0-9]* %$' "$work/out"; then resumed=$((resumed + 1)); fi
    cmp -s "$work/zone.dns" "$work/repaired" || problems+=("killed by $by at step $k, finished by $with: not exactly repaired")
    if [ -e "$work/zone.dns.tarnvel-resume" ] || [ -e "$work/.zone.dns.tarnvel-resume" ]; then
      problems+=("killed by $by at step $k, finished by $with: a record is left")
    fi
  done
  echo "killed by $by, finished by $with: $kills kills, $resumed runs resumed"
  [ "$kills" -ge 15 ] && [ "$resumed" -ge 5 ] || problems+=("killed by $by: only $kills kills, $resumed runs resumed")
}
cross windows native
cross native windows

if [ ${#problems[@]} -ne 0 ]; then
  printf 'FAILED: %s\n' "${problems[@]}"
  exit 1
fi
echo "cross kill: passed"
