#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the normal build, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, a short pass of each fuzzer, and the
# sealed build's tests, its web page's in a headless browser among them, and the program for
# Windows under wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DWARNINGS_AS_ERRORS=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "== Tests"
run_suite "$root/build-tests"
echo "== Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON
echo "== Fuzzing, short pass"
"$root/tools/fuzz.sh" --short
echo "== Tests of the sealed build and its web page"
(cd "$root/web" && npm ci --no-audit --no-fund --loglevel=error)
run_suite "$root/build-sealed" -DSEAL_RECORDS=ON
echo "== The program for Windows, plain and sealed, under wine"
"$root/tests/windows/run.sh"
