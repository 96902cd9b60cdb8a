#!/usr/bin/env bash
# Repairs a copy of the sample DNS file with the command-line tool and shows the log and the result.
set -euo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$(dirname "$0")/../tests/data/sample.dns" "$work/sample.dns"
echo "== before"; cat "$work/sample.dns"
echo "== log"; cli=$(realpath "$cli"); (cd "$work" && "$cli" sample.dns) || true
echo "== after"; cat "$work/sample.dns"
