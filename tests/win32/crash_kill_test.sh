#!/usr/bin/env bash
# tarnvel-cli.exe killed mid-repair under Wine, then finished by tarnvel-cli.exe: at write steps of its
# journal spread over the whole repair (tarnvel-cli-killable.exe ends itself there with TerminateProcess,
# as "End process" does), with some recoveries killed in turn, and at random instants (kill -9 of the
# Wine run). Each file must equal what an uninterrupted repair of a copy gives, and the record be gone.
# Usage: crash_kill_test.sh EMULATOR... KILLABLE CLI
set -euo pipefail
. "$(dirname "$0")/kill_support.sh"
args=("$@")
cli=${args[-1]}
killable=${args[-2]}
emulator=("${args[@]:0:${#args[@]}-2}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
problems=()
run() {  # run ARGUMENT...: the Windows program given first, in the work folder, on zone.dns; its status
  local status=0
  (cd "$work" && "${emulator[@]}" "$@" zone.dns >out 2>&1 </dev/null) || status=$?
  return "$status"
}
# finished WHAT: the plain program finishes zone.dns, which must then equal the uninterrupted repair.
finished() {
  local status=0
  run "$cli" || status=$?
  [ "$status" -eq 0 ] || problems+=("$1: the finishing run exits $status: $(head -3 "$work/out")")
  cmp -s "$work/zone.dns" "$work/repaired" || problems+=("$1: not exactly repaired")
  [ ! -e "$work/zone.dns.tarnvel-resume" ] || problems+=("$1: the record is left")
}

zone 60000 20 7 >"$work/input"  # some 2.2 MB: segments, growth and the cut
cp "$work/input" "$work/zone.dns"
run "$cli" || problems+=("the uninterrupted repair fails")
mv "$work/zone.dns" "$work/repaired"
kills=0
resumed=0
for k in $(kill_steps); do
  cp "$work/input" "$work/zone.dns"
  status=0
  TARNVEL_KILL_STEP=$k run "$killable" || status=$?
  case $status in
    9) kills=$((kills + 1))
       [ -e "$work/zone.dns.tarnvel-resume" ] || problems+=("step $k: killed, and no record left") ;;
    0) ;;  # past the repair's last step
    *) problems+=("step $k: the killable program exits $status") ;;
  esac
  if [ $((k % 5)) -eq 0 ]; then
    TARNVEL_KILL_STEP=$((k / 2 + 1)) run "$killable" || true  # the recovery killed in turn
  fi
  finished "step $k"
  # A kill before the first commit left a record with no state: nothing of the repair reached the file,
  # and the next run begins afresh.
  if grep -q '^resuming a repair broken off at [0-9]* %$' "$work/out"; then resumed=$((resumed + 1)); fi
done
[ "$kills" -ge 15 ] && [ "$resumed" -ge 5 ] || problems+=("only $kills steps ended the program, $resumed runs resumed")

# Real kills (SIGKILL) at random instants of a larger repair (some 50 MB: a tenth of a second or two
# under Wine), the seed fixed: once the record stands, that is once the repair is about to change the
# file, up to 80 ms later. Wine's loader execs into the Windows program, so the pid started here is
# the program's own, and no seam is in the way.
zone 1200000 20 0 >"$work/input"
cp "$work/input" "$work/zone.dns"
run "$cli" || problems+=("the uninterrupted repair of the larger file fails")
mv "$work/zone.dns" "$work/repaired"
RANDOM=12345
for _ in 1 2 3 4; do
  delay=0.0$(printf '%02d' $((RANDOM % 80)))
  cp "$work/input" "$work/zone.dns"
  (cd "$work" && exec "${emulator[@]}" "$cli" zone.dns >out 2>&1 </dev/null) &
  pid=$!
  while [ ! -e "$work/zone.dns.tarnvel-resume" ] && kill -0 "$pid" 2>/dev/null; do :; done
  sleep "$delay"
  kill -KILL "$pid" 2>/dev/null || true
  status=0
  wait "$pid" 2>/dev/null || status=$?
  echo "killed $delay s after the record was made: exit status $status$([ -e "$work/zone.dns.tarnvel-resume" ] && echo ', the record left')"
  finished "killed $delay s in"
done

if [ ${#problems[@]} -ne 0 ]; then
  printf 'FAILED: %s\n' "${problems[@]}"
  exit 1
fi
echo "crash kill under Wine: passed ($kills of $(kill_steps | wc -l) steps killed the program, $resumed runs resumed)"
