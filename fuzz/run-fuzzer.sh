#!/usr/bin/env bash
# Runs one fuzz target from a fresh work corpus over its seeds, with the
# loaders' dictionary, for a fixed count and seed so that a failure repeats:
#   run-fuzzer.sh <fuzzer binary> <target> <seed folder> <work folder> <runs>
set -euo pipefail
fuzzer=$1 target=$2 seeds=$3 work=$4 runs=$5
dictionary="$(dirname "${BASH_SOURCE[0]}")/loaders.dict"
rm -rf "$work" && mkdir -p "$work"
KAVRO_FUZZ_TARGET="$target" "$fuzzer" -runs="$runs" -seed=1 -dict="$dictionary" -timeout=300 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 "$work" "$seeds"
