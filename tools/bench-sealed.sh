#!/usr/bin/env bash
# Builds the sealed table (Release) and measures what its cost buys: a query at the built
# SEAL_COST level and at every level, and the enumeration of every ticket number for a known
# ID-card number, 4 derivations at once and one on every core. The level-3 enumeration alone
# takes over ten minutes.
#   tools/bench-sealed.sh [BENCHMARK ARGUMENTS]   e.g. --benchmark_filter=Query
# BENCH_BUILD_DIR replaces the build folder, build-bench-sealed/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-$root/build-bench-sealed}
"$root/tools/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DSEAL_RECORDS=ON -DBUILD_BENCHMARKS=ON \
  -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target bench_sealed
echo "== Sealed table, load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/sealed/bench_sealed" "$@"
