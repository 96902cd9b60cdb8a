#!/usr/bin/env bash
# tarnvel-cli.exe takes each name exactly as given, where Win32 itself would drop a trailing dot or
# space or make a reserved name a device: "abc.dns." is never abc.dns, "dir./x.dns" is in the folder
# "dir.", and files named con.dns or nul are repaired as the files they are. Made on the Linux side,
# which takes any name.
# Usage: cli_exact_names_test.sh EMULATOR... CLI
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bad=$'1 1.2.3.4 a b\n2 1.1.1.1 ok\n'
fixed=$'1 1.2.3.4 *\n2 1.1.1.1 ok\n'
problems=()
cli=("$@")
run() {  # run EXPECTED-STATUS ARGUMENT...: the program in the work folder
  local expected=$1 status=0
  shift
  (cd "$work" && "${cli[@]}" "$@" >out 2>err </dev/null) || status=$?
  [ "$status" -eq "$expected" ] || problems+=("$* exits $status, not $expected")
}
same() {  # same FILE BYTES
  [ "$(cat "$work/$1"; echo .)" = "$2." ] || problems+=("'$1' holds the wrong bytes")
}

# The name with a trailing dot is missing: the file without it stays untouched.
printf '%s' "$bad" >"$work/abc.dns"
run 1 abc.dns.
same abc.dns "$bad"
grep -q "^couldn't open file -- File not found" "$work/out" || problems+=("abc.dns. is not a missing file: $(cat "$work/out")")
run 1 'abc.dns '
same abc.dns "$bad"

# Once it stands, it is repaired itself, and its look-alike still is not.
printf '%s' "$bad" >"$work/abc.dns."
run 0 abc.dns.
same abc.dns. "$fixed"
same abc.dns "$bad"
printf '%s' "$bad" >"$work/sp.dns "
run 0 'sp.dns '
same 'sp.dns ' "$fixed"

# A folder with a trailing dot, beside one without it.
mkdir "$work/dir." "$work/dir"
printf '%s' "$bad" >"$work/dir./x.dns"
printf '%s' "$bad" >"$work/dir/x.dns"
run 0 dir./x.dns
same dir./x.dns "$fixed"
same dir/x.dns "$bad"

# Reserved names are files in the folder like any other.
for name in con.dns nul COM1.txt; do
  printf '%s' "$bad" >"$work/$name"
  run 0 "$name"
  same "$name" "$fixed"
done

# Wine keeps a DACL as the host file's mode bits and reads one back made up from them, so a copied DACL
# would widen the backup (0644 became 0775): under Wine the backup keeps the mode of a new file.
printf '%s' "$bad" >"$work/mode.dns"
chmod 0644 "$work/mode.dns"
run 0 --backup=.orig mode.dns
[ "$(stat -c %a "$work/mode.dns.orig")" = 644 ] || problems+=("the backup's mode is $(stat -c %a "$work/mode.dns.orig"), not 644")

if [ ${#problems[@]} -ne 0 ]; then
  printf 'FAILED: %s\n' "${problems[@]}"
  exit 1
fi
echo "exact names: passed"
