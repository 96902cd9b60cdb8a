#!/usr/bin/env bash
# 32-bit growth near the mappable limit: a file of good lines whose last lines each grow by a byte when
# repaired, through the 32-bit programs: tarnvel-cli of the native-i686 build (LOAD_GROW_MIB_I686 MiB,
# 1600) and, where Wine is installed, tarnvel-cli.exe of the win32 build (LOAD_GROW_MIB_WINE, 1200).
# Each must grow the file and repair it exactly ("Finished.", exit status 0, the bytes of the expected
# file): sizes at which a view that needed the old one beside it could not grow. Needs about 3 x the
# larger size of disk under LOAD_WORK (build/load). Usage: scripts/load_grow32.sh
set -euo pipefail
cd "$(dirname "$0")/.."
work=${LOAD_WORK:-build/load}/grow32
mkdir -p "$work"
trap 'rm -f "$work"/*.dns' EXIT

# A block of 1 MiB of good lines, then 1000 lines of an empty name: each salvaged line is a byte longer.
block="$work/block"
awk 'BEGIN { line = "12345 10.20.30.40 host-name.example.com\n"; while (n + length(line) <= 1048576) { printf "%s", line; n += length(line) }
             while (n < 1048576) { printf "\n"; n++ } }' >"$block"
make_file() {  # OUT TAIL_LINE
  for _ in $(seq "$mib"); do cat "$block"; done >"$1"  # mib: the size of the check under way
  for i in $(seq 1000); do printf "$2" "$i"; done >>"$1"
}
status=0
check() {  # NAME MIB COMMAND...
  local name=$1
  mib=$2
  shift 2
  make_file "$work/expected.dns" '%d 10.0.0.1 *\n'
  make_file "$work/grows.dns" '%d 10.0.0.1 \n'
  local log
  if ! log=$("$@" "$work/grows.dns" | tail -n 1); then
    echo "FAIL $name: exit status not 0: $log"; status=1; return
  fi
  case $log in Finished.*) ;; *) echo "FAIL $name: $log"; status=1; return ;; esac
  if cmp -s "$work/grows.dns" "$work/expected.dns"; then
    echo "ok $name: ${mib} MiB grew by 1000 bytes and is exactly repaired ($log)"
  else
    echo "FAIL $name: the repaired file differs from the expected one"; status=1
  fi
}

if [ -x build/native-i686/bin/tarnvel-cli ]; then
  check native-i686 "${LOAD_GROW_MIB_I686:-1600}" build/native-i686/bin/tarnvel-cli
else
  echo "skip native-i686: build/native-i686/bin/tarnvel-cli not built"
fi
if [ -f build/win32/bin/tarnvel-cli.exe ] && command -v wine >/dev/null; then
  check wine "${LOAD_GROW_MIB_WINE:-1200}" testing/wine/wine_run.sh "$PWD/build/win32/wine" build/win32/bin/tarnvel-cli.exe
else
  echo "skip wine: build/win32/bin/tarnvel-cli.exe or wine missing"
fi
exit "$status"
