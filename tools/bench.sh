#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them: the candidate table's fill and lookup, then
# the program's start-up against a bare Qt window with the same widgets, side by side, on the
# X server (a virtual one when no display is open) and offscreen.
#   tools/bench.sh [RUNS]        RUNS start-ups of each, 30 unless given
# BENCH_BUILD_DIR replaces the build folder, build-bench/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-$root/build-bench}
runs=${1:-30}
"$root/tools/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DBUILD_BENCHMARKS=ON -DBUILD_TESTING=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)"

if [ -x "$build/bench/bench_records" ]; then
  echo "== Candidate table"
  "$build/bench/bench_records"
fi

# Qt warns on every start without one; the warning would only blur the first run.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi

startup=$build/bench/startup
if [ ! -x "$startup/startup_compare" ]; then
  echo "The start-up benchmarks were not built: bench/CMakeLists.txt must add_subdirectory(startup)" >&2
  exit 1
fi
compare=("$startup/startup_compare" --runs "$runs" "$startup/startup_program" "$startup/startup_bare")
echo "== Start-up to the first paint, xcb"
if [ -n "${DISPLAY:-}" ]; then
  env -u QT_QPA_PLATFORM "${compare[@]}"
else
  # xvfb-run's own default is an 8-bit screen; a desktop's is 24-bit.
  env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1920x1080x24" "${compare[@]}"
fi
echo "== Start-up to the first paint, offscreen"
QT_QPA_PLATFORM=offscreen "${compare[@]}"
