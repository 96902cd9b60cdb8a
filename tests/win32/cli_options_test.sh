#!/usr/bin/env bash
# tarnvel-cli.exe's file options on the Windows file layer: --check leaves the file, --backup copies it
# first, --output writes OUT through a temporary file, standard input becomes standard output, and a
# system text reaches the log without its own CR LF.
# Usage: cli_options_test.sh EMULATOR... CLI
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bad=$'1 1.2.3.4 a b\r\n2 1.1.1.1 ok\r\n'
fixed=$'1 1.2.3.4 *\r\n2 1.1.1.1 ok\r\n'
problems=()
run() {  # run EXPECTED-STATUS ARGUMENT...: the program in the work folder
  local expected=$1 status=0
  shift
  (cd "$work" && "${cli[@]}" "$@" >out 2>err <"${input:-/dev/null}") || status=$?
  [ "$status" -eq "$expected" ] || problems+=("$* exits $status, not $expected")
}
same() {  # same FILE BYTES
  [ "$(cat "$work/$1"; echo .)" = "$2." ] || problems+=("$1 holds the wrong bytes")
}
cli=("$@")

printf '%s' "$bad" >"$work/a.dns"
run 1 --check a.dns
same a.dns "$bad"
grep -q '^Checked\. 2 lines, 0k, [0-9]*ms, nothing changed' "$work/out" || problems+=("no Checked line")

run 0 -o out.dns a.dns
same a.dns "$bad"
same out.dns "$fixed"

run 0 --backup=.orig a.dns
same a.dns "$fixed"
same a.dns.orig "$bad"
run 0 --backup a.dns
[ ! -e "$work/a.dns.bak" ] || problems+=("a clean file got a backup")

printf '%s' "$bad" >"$work/in.dns"
input="$work/in.dns" run 0 -
same out "$fixed"
same in.dns "$bad"
grep -q '^\*\* -' "$work/err" || problems+=("the log of standard input is not on standard error")

# A system text ends in CR LF as the system gives it; the log's line ends once, in LF alone.
run 1 missing.dns
if grep -q $'\r' "$work/out" || [ "$(wc -l <"$work/out")" -ne 2 ] || ! grep -q "^couldn't open file -- ." "$work/out"; then
  problems+=("the missing file's log is not two lines, each ended by LF alone")
fi

leftovers=$(cd "$work" && ls | grep -v -x -e a.dns -e a.dns.orig -e out.dns -e in.dns -e out -e err || true)
[ -z "$leftovers" ] || problems+=("files left behind: $leftovers")
if [ ${#problems[@]} -ne 0 ]; then
  printf 'FAILED: %s\n' "${problems[@]}"
  exit 1
fi
echo "file options: passed"
