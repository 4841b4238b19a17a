#!/usr/bin/env bash
# Builds everything and runs every test: the native tests and fuzzers under the sanitizers, and
# at the same time the Windows tests under Wine on an Xvfb display. Ends with one summary line.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

source scripts/wine-env.sh
trap pel_stop_display EXIT
pel_start_display
# Beside the build, which they do not need and which does not need them: they mostly wait, for
# the network and for Wine's first start in a new prefix (half a minute).
mkdir -p build
# The signature tests' reference verifier (test-only); the test that needs it fails without it.
(bash scripts/fetch-oracle.sh || echo "test: the reference verifier could not be fetched") \
  </dev/null >build/fetch-oracle.log 2>&1 &
oracle=$!
(pel_prepare_prefix) </dev/null >build/wine-prefix.log 2>&1 &
prefix=$!
built=0
bash scripts/build.sh && built=1
wait "$oracle" "$prefix"
# A refused build's reason stays the last thing said before the summary.
((built)) || { echo "build failed"; echo "0 passed, 1 failed"; exit 1; }
cat build/fetch-oracle.log build/wine-prefix.log

rm -rf build/host/test-results build/win/test-results
status=0
# The two sets run at once. The Windows tests wait on Wine much of the time (a program's start, a
# window's answer, a certificate's expiry, the serial end-to-end runs); the native tests (builds,
# fuzzers, sanitizer tests, none of which times what it sees) fill that time at a lower priority,
# so that the Windows tests get the processor whenever they want it.
nice -n 10 ctest --test-dir build/host -j 2 --output-on-failure --output-junit ctest.xml \
  </dev/null >build/host/ctest.log 2>&1 &
native=$!
echo "== Windows tests under Wine (the native tests run beside them)"
ctest --test-dir build/win -j 2 --output-on-failure --output-junit ctest.xml || status=1
wait "$native" || status=1
echo "== native tests (sanitizers) and fuzzers"
cat build/host/ctest.log
python3 scripts/summarize.py build/host build/win || status=1
exit $status
