#!/usr/bin/env bash
# Runs every shared repair case of CASES (an input file NAME, with NAME.out, NAME.log and NAME.titles
# beside it, and NAME.mode: the character set the results hold for, "any", "lax" or "strict") through a
# command-line Tarnvel: tarnvel-cli, or tarnvel-cli.exe behind an emulator. DEFAULT is the set the
# program uses unless told (lax, or strict in a TARNVEL_STRICT_MODE build): a strict case runs with
# --strict; a lax case runs only where lax is the default, since no option asks for it.
# Usage: run_cli_cases.sh CASES DEFAULT [EMULATOR...] CLI. The log's milliseconds compare as "Nms".
set -euo pipefail
cases=$1
default=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
skipped=0
for input in "$cases"/*; do
  case $input in *.out|*.log|*.titles|*.mode) continue ;; esac
  name=$(basename "$input")
  mode=$(cat "$input.mode")
  options=()
  if [ "$mode" = strict ] && [ "$default" = lax ]; then
    options=(--strict)
  elif [ "$mode" = lax ] && [ "$default" = strict ]; then
    skipped=$((skipped + 1))
    continue
  fi
  cp "$input" "$work/$name"
  # The file is named as it stands in the working folder, so every front end logs the bare name.
  (cd "$work" && "$@" "${options[@]}" --titles "$name" >"$name.stdout" 2>"$name.stderr") || true
  sed -E 's/^(Finished\. [0-9]+ lines, [0-9]+k, )[0-9]+ms$/\1Nms/' "$work/$name.stdout" >"$work/$name.log"
  problems=()
  cmp -s "$work/$name" "$input.out" || problems+=("repaired file")
  cmp -s "$work/$name.log" "$input.log" || problems+=("log")
  # A file left as it was is said on standard error too, as every failure is; the rest are titles.
  tr -d '\r' <"$work/$name.stderr" | { grep -v '^tarnvel-cli: ' || true; } | cmp -s - "$input.titles" || problems+=("titles")
  if [ ${#problems[@]} -eq 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED $name: ${problems[*]} differ"
    cmp "$input.out" "$work/$name" | head -1 || true
    cmp "$input.log" "$work/$name.log" | head -1 || true
    head -3 "$work/$name.stderr"
  fi
done
echo "cli cases: $passed passed, $failed failed, $skipped for the other default set"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
