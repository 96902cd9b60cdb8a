#!/usr/bin/env bash
# tarnvel-cli.exe expands wildcards itself, as cmd.exe leaves them to the program: '*.dns' repairs every
# .dns file of the folder and nothing else, and a pattern that matches nothing reads as a missing file.
# Usage: cli_wildcard_test.sh EMULATOR... CLI
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'junk\n1 1.2.3.4 c\n' >"$work/a.dns"
printf '1 1.2.3.4 a b\r\n' >"$work/b.dns"
printf 'x\n' >"$work/c.txt"
status=0
(cd "$work" && "$@" '*.dns' 'none*.dns' missing.dns >out 2>err) || status=$?
problems=()
[ "$status" -eq 1 ] || problems+=("exit status $status, not 1")
[ "$(cat "$work/a.dns")" = "1 1.2.3.4 c" ] || problems+=("a.dns not repaired")
[ "$(cat "$work/b.dns")" = $'1 1.2.3.4 *\r' ] || problems+=("b.dns not repaired")
[ "$(cat "$work/c.txt")" = "x" ] || problems+=("c.txt touched")
log=$(tr -d '\r' <"$work/out")
openings=$(grep '^\*\* ' <<<"$log" | tr '\n' '|')
[ "$openings" = "** a.dns|** b.dns|** none*.dns|** missing.dns|" ] || problems+=("opening lines: $openings")
# The pattern fails exactly as the missing file does.
pattern=$(grep -A1 -x '\*\* none\*\.dns' <<<"$log" | tail -1)
missing=$(grep -A1 -x '\*\* missing\.dns' <<<"$log" | tail -1)
[[ $pattern == "couldn't open file -- "* ]] || problems+=("pattern failure: $pattern")
[ "$pattern" = "$missing" ] || problems+=("pattern failure '$pattern' differs from '$missing'")
if [ ${#problems[@]} -ne 0 ]; then
  printf 'FAILED: %s\n' "${problems[@]}"
  cat "$work/out" "$work/err"
  exit 1
fi
echo "wildcards: passed"
