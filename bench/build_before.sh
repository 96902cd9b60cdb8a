#!/usr/bin/env bash
# Builds tarnvel-cli as it was at an earlier commit, 64-bit and 32-bit (presets bench and bench-i686),
# so that `make bench` times before and after in one run. usage: build_before.sh COMMIT OUT_DIR JOBS
# Prints nothing but errors; the programs land in OUT_DIR/<commit>/build/bench{,-i686}/bin/tarnvel-cli.
set -euo pipefail
commit=$(git rev-parse --short "$1")
src="$2/$commit"
if [ ! -x "$src/build/bench/bin/tarnvel-cli" ] || [ ! -x "$src/build/bench-i686/bin/tarnvel-cli" ]; then
  rm -rf "$src"
  mkdir -p "$src"
  git archive "$commit" | tar -x -C "$src"
  for preset in bench bench-i686; do
    (cd "$src" && cmake --preset "$preset" > /dev/null && cmake --build --preset "$preset" -j "$3" --target tarnvel-cli > /dev/null)
  done
fi
echo "$src"
