#!/usr/bin/env bash
# The Windows build and the native Linux build keep off each other's file under Wine: tarnvel-cli.exe's
# LockFileEx becomes a POSIX record lock on the host file, which the native program's fcntl lock meets,
# and the other way round. The program that comes second is refused, with exit 1 and "another program
# holds the file", and the file is exactly as one repair leaves it. Skipped (77) without the native build.
# Usage: native_lock_test.sh NATIVE-CLI PROBE EMULATOR... CLI
set -euo pipefail
native=$1
probe=$2
shift 2
cli=("$@")
emulator=("${cli[@]:0:${#cli[@]}-1}")
if [ ! -x "$native" ]; then
  echo "skipped: no native build at $native"
  exit 77
fi
work=$(mktemp -d)
holder=
trap '[ -z "$holder" ] || kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT
bad=$'1 1.2.3.4 a b\n2 1.1.1.1 ok\n'
fixed=$'1 1.2.3.4 *\n2 1.1.1.1 ok\n'
problems=()
same() {  # same WHEN BYTES
  [ "$(cat "$work/zone.dns"; echo .)" = "$2." ] || problems+=("$1: zone.dns holds the wrong bytes")
}
refused() {  # refused WHO PROGRAM...: run in the work folder on zone.dns, which must be refused
  local who=$1 status=0
  shift
  (cd "$work" && "$@" zone.dns >out 2>err </dev/null) || status=$?
  [ "$status" -eq 1 ] || problems+=("$who exits $status while the file is held, not 1")
  grep -q "couldn't open file -- another program holds the file" "$work/out" ||
    problems+=("$who does not say the file is held: $(cat "$work/out")")
}
wait_for() {  # wait_for FILE: at most 30 s
  for _ in $(seq 1500); do
    [ -e "$1" ] && return 0
    sleep 0.02
  done
  problems+=("the holder never made $1")
  return 1
}
release() {  # release KEY: the holder lets go once KEY is gone
  rm -f "$1"
  wait "$holder" || problems+=("the holder failed")
  holder=
}

# The Windows side holds the file as a repair does (share mode 0 and LockFileEx); the native one comes.
printf '%s' "$bad" >"$work/zone.dns"
(cd "$work" && exec "${emulator[@]}" "$probe" hold zone.dns held) &
holder=$!
if wait_for "$work/held"; then
  refused "the native tarnvel-cli" "$native"
  same "while tarnvel-cli.exe holds it" "$bad"
  release "$work/held"
fi

# The native side holds an fcntl write lock on the whole file, as the native repair does; the Windows
# one comes.
(cd "$work" && exec python3 -c '
import fcntl, os, sys, time
fd = os.open("zone.dns", os.O_RDWR)
fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
open("locked", "w").close()
while os.path.exists("locked"):
    time.sleep(0.02)
') &
holder=$!
if wait_for "$work/locked"; then
  refused "tarnvel-cli.exe" "${cli[@]}"
  same "while the native side locks it" "$bad"
  release "$work/locked"
fi

# Free again: one repair by either, and the other finds nothing left to do.
(cd "$work" && "${cli[@]}" zone.dns >out 2>err </dev/null) || problems+=("tarnvel-cli.exe fails on the free file")
same "after tarnvel-cli.exe" "$fixed"
(cd "$work" && "$native" zone.dns >out 2>err </dev/null) || problems+=("the native tarnvel-cli fails on the free file")
same "after both" "$fixed"

if [ ${#problems[@]} -ne 0 ]; then
  printf 'FAILED: %s\n' "${problems[@]}"
  exit 1
fi
echo "native lock: passed"
