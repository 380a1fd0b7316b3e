#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the normal build, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, a short pass of each fuzzer, and the
# sealed build's tests, its web page's in a headless browser among them, and the program for
# Windows under wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

phases=()
started=$SECONDS
phase() {
  phases+=("$(printf '%-36s %4d s' "$1" $((SECONDS - started)))")
  started=$SECONDS
}
background=()
finish() {
  for group in "${background[@]}"; do kill -- "-$group" 2>/dev/null || true; done
  printf '%s\n' "" "Time by phase:" "${phases[@]}"
}
trap finish EXIT
trap 'exit 130' INT TERM

"$root/tools/setup.sh"
phase "setup"
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

# Every build this runs, the fuzzers' and the tests' own among them, compiles through ccache. Its
# cache is its own folder under the home folder, outside the checkout; paths are taken relative to
# the checkout and the build folder is left out of the key, so that the three builds share what
# they compile alike, and every clone shares it with the clones before.
export CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true

configure() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DWARNINGS_AS_ERRORS=ON \
    -DCMAKE_CXX_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER" "$@" >/dev/null
}
run_tests() {
  ctest --test-dir "$1" --output-on-failure -j "$jobs"
}

echo "== Tests"
configure "$root/build-tests"
cmake --build "$root/build-tests" -j "$jobs"
phase "plain: build"

# The sealed build is mostly the sealing of its table, a minute of every core, and the Windows
# builds are mostly the compiler's (on a machine's first run, Qt's too). They run from here on at
# a lower priority, in the cores that the sanitizer phase and the plain tests leave idle, after
# the plain build whose objects they find in the cache; each in a process group of its own, so
# that it stops with this.
configure "$root/build-sealed" -DSEAL_RECORDS=ON
sealed_log=$root/build-sealed/build.log
setsid nice -n 10 cmake --build "$root/build-sealed" -j "$jobs" >"$sealed_log" 2>&1 &
sealed_build=$!
background+=("$sealed_build")
mkdir -p "$root/build-windows-tests"
windows_log=$root/build-windows-tests/test-command.log
setsid nice -n 15 "$root/tests/windows/run.sh" build >"$windows_log" 2>&1 &
windows_build=$!
background+=("$windows_build")

# Waits for a build started above and shows what it said; stops the test command if it failed.
# Once waited for, its group's number may go to another process, so it is no longer stopped.
await() {
  local pid=$1 log=$2 status=0 group kept=()
  wait "$pid" || status=$?
  for group in "${background[@]}"; do [ "$group" = "$pid" ] || kept+=("$group"); done
  background=("${kept[@]}")
  cat "$log"
  [ "$status" -eq 0 ] || exit "$status"
}

run_tests "$root/build-tests"
phase "plain: tests"

echo "== Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
sanitizer_options=(ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1)
configure "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON
env "${sanitizer_options[@]}" cmake --build "$root/build-asan" -j "$jobs"
phase "sanitizers: build"
env "${sanitizer_options[@]}" ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"
phase "sanitizers: tests"

echo "== The sealed build"
await "$sealed_build" "$sealed_log"
phase "sealed: rest of its build"

# After the sealing, which would take cores from the fuzzers in their fixed time.
echo "== Fuzzing, short pass"
"$root/tools/fuzz.sh" --short
phase "fuzzing: build and 20 s a target"

echo "== Tests of the sealed build and its web page"
(cd "$root/web" && npm ci --no-audit --no-fund --loglevel=error)
run_tests "$root/build-sealed"
phase "sealed: tests"

echo "== The program for Windows, plain and sealed, under wine"
await "$windows_build" "$windows_log"
phase "Windows: rest of its builds"
"$root/tests/windows/run.sh" check
phase "Windows: checks under wine"
