#!/usr/bin/env bash
# Runs the signature oracle test: our verifier and the reference verifier under Wine over the
# same folders.
#
#   run_oracle_test.sh <signature_oracle_test> [gtest arguments...]
#
# Fetches the reference verifier if it is missing (fetch-oracle.sh); when it cannot, the test
# fails. Uses the project's Wine prefix, and the display and prefix that scripts/test.sh set
# up, or a display of its own when run alone.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
program=$1
shift
bash "$root/scripts/fetch-oracle.sh" || echo "run_oracle_test: no reference verifier"
source "$root/scripts/wine-env.sh"
own_display=
if [ -z "${DISPLAY:-}" ]; then
  own_display=1
  pel_start_display
fi
cleanup() {
  # Only what this script started: test.sh stops its own display and Wine server.
  if [ -n "$own_display" ]; then pel_stop_display; fi
}
trap cleanup EXIT
pel_prepare_prefix
PEL_ORACLE="$root/build/oracle/ZXPSignCmd.exe" "$program" "$@"
