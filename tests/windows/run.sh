#!/usr/bin/env bash
# The Windows program as the office builds it from the sample sheet, plain and sealed, then
# under wine (check.sh). The cross Qt comes from its cache; only a machine's first run builds it.
#
#   tests/windows/run.sh [build|check]
#
# build: only the two builds; check: only the checks, of the builds made before; both without.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
sample=$root/records/data/candidates.csv
plain=$root/build-windows-tests
sealed=$root/build-windows-tests-sealed
step=${1:-all}
case $step in
  build|check|all) ;;
  *) echo "tests/windows/run.sh: say build, check or nothing" >&2; exit 2 ;;
esac
if [ "$step" != check ]; then
  "$root/tools/windows.sh" -B "$plain" -DCANDIDATE_DATA="$sample" -DWARNINGS_AS_ERRORS=ON
  "$root/tools/windows.sh" -B "$sealed" -DCANDIDATE_DATA="$sample" -DSEAL_RECORDS=ON \
    -DWARNINGS_AS_ERRORS=ON
fi
if [ "$step" != build ]; then
  "$root/tests/windows/check.sh" "$plain" "$sealed"
fi
