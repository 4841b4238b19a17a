#!/usr/bin/env bash
# run-fuzzer.sh <fuzzer> <seed corpus> <work folder> <seconds>: runs a libFuzzer target for a
# bounded time on a copy of its seeds, so the committed corpus never changes. The random seed is
# fixed (PEL_FUZZ_SEED, default 1) so that a test run's failure reproduces; a longer search by
# hand takes another seed.
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3 seconds=$4
rm -rf "$work" && mkdir -p "$work/corpus"
cp -r "$seeds"/. "$work/corpus/" 2>/dev/null || true
"$fuzzer" "$work/corpus" -max_total_time="$seconds" -seed="${PEL_FUZZ_SEED:-1}" -print_final_stats=1 \
  -artifact_prefix="$work/" -rss_limit_mb=2048 2>&1 | tail -n 25
