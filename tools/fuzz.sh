#!/usr/bin/env bash
# Fuzzes the score-sheet reader and the line breaker with libFuzzer.
#   tools/fuzz.sh [SECONDS]    each target for SECONDS (default 180), both at once
#   tools/fuzz.sh --short      each target for 20 seconds: the pass the test script runs
#   tools/fuzz.sh --regressions  only replays tests/fuzz/regressions; quick
# Builds into build-fuzz/ (FUZZ_BUILD_DIR overrides). Fuzzing starts from a copy of the seed
# corpus and the regression inputs in the build tree, so the committed corpus never grows by
# itself. Exits non-zero if a target failed, naming the input that did it: keep that input in
# tests/fuzz/regressions/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
fuzz=$root/tests/fuzz
targets=(scoresheet linebreaker)

usage() {
  echo "usage: $0 [SECONDS | --short | --regressions]" >&2
  exit 2
}
mode=fuzz
seconds=180
case "${1:-}" in
  "") ;;
  --short) seconds=20 ;;
  --regressions) mode=replay ;;
  *) [[ $1 =~ ^[1-9][0-9]*$ ]] || usage; seconds=$1 ;;
esac
[ $# -le 1 ] || usage

"$root/tools/setup.sh"
CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DBUILD_FUZZERS=ON -DBUILD_TESTING=OFF \
  -DWARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export LSAN_OPTIONS=suppressions=$fuzz/lsan.supp
failed=0

if [ "$mode" = replay ]; then
  for t in "${targets[@]}"; do
    mapfile -t inputs < <(find "$fuzz/regressions/$t" -type f ! -name '.*' | sort)
    if [ ${#inputs[@]} -eq 0 ]; then
      echo "$t: no regression inputs"
      continue
    fi
    if "$build/tests/fuzz/fuzz_$t" -timeout=10 "${inputs[@]}" >"$build/replay-$t.log" 2>&1; then
      echo "$t: ${#inputs[@]} regression inputs pass"
    else
      echo "$t: FAILED replaying regression inputs; see $build/replay-$t.log"
      grep -m1 -E '^(property violated|==[0-9]+==ERROR|SUMMARY)' "$build/replay-$t.log" || true
      failed=1
    fi
  done
  exit $failed
fi

# Under AddressSanitizer the line breaker's process grows by some 30 MB a minute (sanitizer
# bookkeeping and font-matching patterns Qt never frees; without sanitizers it levels off), which
# the default 2 GB limit would report as running out of memory after about 40 minutes.
rss_limit=4096

run() {
  local t=$1 work=$build/fuzz-work/$1
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  cp "$fuzz/corpus/$t/"* "$work/corpus/"
  # The regression inputs start every run as well, so that the test command's short pass replays
  # them with the leak checker on, which tst_fuzzregressions runs without.
  find "$fuzz/regressions/$t" -type f ! -name '.*' -exec cp {} "$work/corpus/" \;
  # exec: the pid that the interrupt trap stops is the fuzzer's own.
  exec "$build/tests/fuzz/fuzz_$t" "$work/corpus" -max_total_time="$seconds" -timeout=10 \
    -max_len=65536 -rss_limit_mb="$rss_limit" -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" >"$work/log" 2>&1
}

echo "Fuzzing ${targets[*]} for $seconds s each"
pids=()
# An interrupt stops the fuzzers too, instead of leaving them running in the background.
stop_fuzzers() {
  trap - INT TERM
  [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true
  wait
  exit 130
}
trap stop_fuzzers INT TERM
for t in "${targets[@]}"; do
  run "$t" &
  pids+=($!)
done
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  work=$build/fuzz-work/$t
  status=0
  wait "${pids[$i]}" || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log")
  # The final "#N DONE cov: X ft: Y" line; a run stopped by a failure has only earlier ones.
  status_line=$(grep -E '^#[0-9]+[[:space:]].* cov: ' "$work/log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\).*/cov \1, ft \2/p' <<<"$status_line")
  echo "$t: ${runs:-?} executions, ${speed:-?} exec/s, ${cov:-coverage unknown}"
  if [ "$status" -ne 0 ]; then
    failed=1
    echo "$t: FAILED (exit $status); log $work/log"
    grep -m1 -E '^(property violated|==[0-9]+==ERROR|SUMMARY)' "$work/log" || true
    for input in "$work/artifacts/"*; do
      if [ -e "$input" ]; then echo "$t: failing input $input"; fi
    done
  fi
done
exit $failed
