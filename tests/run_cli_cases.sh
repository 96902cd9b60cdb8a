#!/usr/bin/env bash
# Runs every shared repair case of CASES (an input file NAME, with NAME.out, NAME.log and NAME.titles
# beside it) through a command-line Tarnvel: tarnvel-cli, or tarnvel-cli.exe behind an emulator.
# Usage: run_cli_cases.sh CASES [EMULATOR...] CLI. The log's milliseconds compare as "Nms".
set -euo pipefail
cases=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
for input in "$cases"/*; do
  case $input in *.out|*.log|*.titles) continue ;; esac
  name=$(basename "$input")
  cp "$input" "$work/$name"
  # The file is named as it stands in the working folder, so every front end logs the bare name.
  (cd "$work" && "$@" --titles "$name" >"$name.stdout" 2>"$name.stderr") || true
  sed -E 's/^(Finished\. [0-9]+ lines, [0-9]+k, )[0-9]+ms$/\1Nms/' "$work/$name.stdout" >"$work/$name.log"
  problems=()
  cmp -s "$work/$name" "$input.out" || problems+=("repaired file")
  cmp -s "$work/$name.log" "$input.log" || problems+=("log")
  tr -d '\r' <"$work/$name.stderr" | cmp -s - "$input.titles" || problems+=("titles")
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
echo "cli cases: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
