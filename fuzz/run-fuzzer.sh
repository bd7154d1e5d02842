#!/usr/bin/env bash
# Runs one fuzz target from a fresh work corpus over its seeds:
#   run-fuzzer.sh <fuzzer binary> <target> <seed folder> <work folder> <runs>
set -euo pipefail
fuzzer=$1 target=$2 seeds=$3 work=$4 runs=$5
rm -rf "$work" && mkdir -p "$work"
KAVRO_FUZZ_TARGET="$target" "$fuzzer" -runs="$runs" -seed=1 -timeout=300 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 "$work" "$seeds"
