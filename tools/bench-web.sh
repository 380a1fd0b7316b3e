#!/usr/bin/env bash
# Builds the web page (sealed, Release) and times queries on it in headless Chromium, then the
# page's derivation beside the desktop's native one.
#   tools/bench-web.sh [RUNS]    RUNS queries of each kind, 20 unless given
# BENCH_WEB_BUILD_DIR replaces the build folder, build-bench-web/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_WEB_BUILD_DIR:-$root/build-bench-web}
"$root/tools/setup.sh"
(cd "$root/web" && npm ci --no-audit --no-fund --loglevel=error)
cmake -S "$root" -B "$build" -G Ninja -DSEAL_RECORDS=ON -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=ON \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target web bench_derivation
sheet=$(cmake -L -N "$build" | sed -n 's/^CANDIDATE_DATA:FILEPATH=//p')
echo "== Query on the web page, headless Chromium"
node "$root/bench/web/querytime.mjs" "$build/web" "$sheet" "$build/bench/web/bench_derivation" "${1:-20}"
