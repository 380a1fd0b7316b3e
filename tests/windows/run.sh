#!/usr/bin/env bash
# The Windows program as the office builds it from the sample sheet, plain and sealed, then
# under wine (check.sh). The cross Qt comes from its cache; only a machine's first run builds it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
sample=$root/records/data/candidates.csv
"$root/tools/windows.sh" -B "$root/build-windows-tests" -DCANDIDATE_DATA="$sample" \
  -DWARNINGS_AS_ERRORS=ON
"$root/tools/windows.sh" -B "$root/build-windows-tests-sealed" -DCANDIDATE_DATA="$sample" \
  -DSEAL_RECORDS=ON -DWARNINGS_AS_ERRORS=ON
"$root/tests/windows/check.sh" "$root/build-windows-tests" "$root/build-windows-tests-sealed"
