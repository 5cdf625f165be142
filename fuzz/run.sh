#!/usr/bin/env bash
# Runs each fuzz target for a bounded time on top of its seed corpus and fails on the
# first finding. Build first: cmake --preset fuzz && cmake --build --preset fuzz
#   fuzz/run.sh [-t SECONDS] [-j JOBS] [TARGET...]   (default: 60 seconds, every target)
# New inputs go to build/fuzz/corpus/TARGET (kept between runs, never into the
# repository); a finding is written to build/fuzz/findings/.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
seconds=60
jobs=1
while getopts "t:j:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) echo "usage: $0 [-t SECONDS] [-j JOBS] [TARGET...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=()
  for seeds in "$top"/fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi

bin="$top/build/fuzz/fuzz"
findings="$top/build/fuzz/findings"
mkdir -p "$findings"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=0
for target in "${targets[@]}"; do
  work="$top/build/fuzz/corpus/$target"
  mkdir -p "$work"
  log="$findings/$target.log"
  rm -f "$findings/$target-"*
  echo "== fuzz_$target: ${seconds}s"
  parallel=()
  [ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")
  # Run from the work folder: parallel jobs write their logs (fuzz-N.log) where they start.
  if (cd "$work" && "$bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       "${parallel[@]}" -print_final_stats=1 -artifact_prefix="$findings/$target-" \
       "$work" "$top/fuzz/corpus/$target") >"$log" 2>&1; then
    grep -hE '^stat::(number_of_executed_units|average_exec_per_sec)' "$log" | sed 's/^/   /' || true
  else
    failed=1
    echo "   FINDING in fuzz_$target (full output: $log):"
    grep -hE -A12 'ERROR: |deadly signal|runtime error' "$log" | head -40 | sed 's/^/   /'
    ls "$findings/$target-"* 2>/dev/null | sed 's/^/   reproducer: /'
  fi
done
exit $failed
