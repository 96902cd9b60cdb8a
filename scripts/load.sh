#!/usr/bin/env bash
# The load test: one tarnvel-cli run over LOAD_FILES small files (10000) and one over a single file of
# LOAD_MIB MiB (1024), each checked byte for byte against the reference model, with descriptors and
# memory sampled while it runs. Needs about 3 x LOAD_MIB of free memory and 2 x LOAD_MIB of disk under
# LOAD_WORK (build/load). Usage: scripts/load.sh [small|big]
set -euo pipefail
cd "$(dirname "$0")/.."
args=(--work "${LOAD_WORK:-build/load}" --files "${LOAD_FILES:-10000}" --big-mib "${LOAD_MIB:-1024}")
[ $# -gt 0 ] && args+=(--only "$1")
build/native/bin/tarnvel_load_test build/native/bin/tarnvel-cli "${args[@]}"
