#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them: the candidate table's fill and lookup against
# a bare loop, the fill in fresh processes, the first paint of the wrapped captions against
# plain Qt widgets, then the program's start-up against a bare Qt window with the same
# widgets, side by side, on the X server under a window manager (a virtual one with openbox
# when no display is open) and offscreen.
#   tools/bench.sh [RUNS]        RUNS start-ups of each and cold fills, 30 unless given
# BENCH_BUILD_DIR replaces the build folder, build-bench/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-$root/build-bench}
runs=${1:-30}
"$root/tools/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DBUILD_BENCHMARKS=ON -DBUILD_TESTING=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

# The median of the numbers on standard input, with the quartiles and the extremes.
spread() {
  sort -g | awk '
    { v[NR] = $1 }
    function q(p,  x, i) { x = 1 + p * (NR - 1); i = int(x); return v[i] + (v[i + (i < NR)] - v[i]) * (x - i) }
    END { printf "%.1f (p25..p75 %.1f..%.1f, min..max %.1f..%.1f, %d runs)", q(0.5), q(0.25), q(0.75), v[1], v[NR], NR }'
}

if [ -x "$build/bench/bench_records" ]; then
  echo "== Candidate table; the lookup's ratio to the bare loop, repetition by repetition"
  "$build/bench/bench_records" --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
  echo "== Cold fill, one in each fresh process"
  for _ in $(seq "$runs"); do "$build/bench/bench_fill_cold"; done |
    { spread; echo " µs; target 50 µs at most"; }
fi

# Qt warns on every start without one; the warning would only blur the first run.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi

echo "== First paint of each wrapped caption against plain Qt's, offscreen"
QT_QPA_PLATFORM=offscreen "$build/bench/bench_wrappedpaint" --benchmark_repetitions=10 \
  --benchmark_enable_random_interleaving=true

startup=$build/bench/startup
if [ ! -x "$startup/startup_compare" ]; then
  echo "The start-up benchmarks were not built: bench/CMakeLists.txt must add_subdirectory(startup)" >&2
  exit 1
fi
compare=("$startup/startup_compare" --runs "$runs" "$startup/startup_program" "$startup/startup_bare")
if [ -n "${DISPLAY:-}" ]; then
  echo "== Start-up to the first paint, xcb on $DISPLAY"
  env -u QT_QPA_PLATFORM "${compare[@]}"
else
  echo "== Start-up to the first paint, xcb on Xvfb under openbox"
  # xvfb-run's own default is an 8-bit screen; a desktop's is 24-bit. The windows are
  # measured once openbox manages the screen, as a desktop's window manager would.
  env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
    ready=$XDG_RUNTIME_DIR/openbox-ready
    rm -f "$ready"
    openbox --startup "touch $ready" >/dev/null 2>&1 &
    wm=$!
    for _ in $(seq 100); do [ -e "$ready" ] && break; sleep 0.1; done
    [ -e "$ready" ] || { echo "openbox did not start" >&2; kill $wm; exit 1; }
    status=0
    "$@" || status=$?
    kill $wm
    exit $status' bash "${compare[@]}"
fi
echo "== Start-up to the first paint, offscreen"
QT_QPA_PLATFORM=offscreen "${compare[@]}"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
