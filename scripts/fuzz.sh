#!/usr/bin/env bash
# Runs every fuzz target side by side, each on one core, for the given
# number of seconds (default 60), starting from its corpus in
# fuzz/corpus/<target>. The targets are built optimised, with
# AddressSanitizer and UndefinedBehaviorSanitizer, in build/fuzz.
#
#   scripts/fuzz.sh [seconds]
#
# Settings (environment):
#   KORVALI_FUZZ_BUILD  build directory (default build/fuzz)
#   KORVALI_FUZZ_WORK   where new inputs, logs and crashes go
#                       (default build/fuzz/work); the corpora in the tree
#                       are only read
#   KORVALI_FUZZ_JOBS   how many targets run at once (default: all)
#   KORVALI_FUZZ_RUNS   stop each target after this many runs instead of
#                       after the time (a campaign: KORVALI_FUZZ_RUNS=10000000)
#   KORVALI_FUZZ_ONLY   a space-separated list of targets to run
#   KORVALI_FUZZ_KEEP=1 merge what was found into fuzz/corpus/<target>
#                       (only inputs that add coverage are kept)
# At the end a line per target gives runs, runs per second and crashes;
# the exit status is 1 when any target crashed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${KORVALI_FUZZ_BUILD:-$root/build/fuzz}
work=${KORVALI_FUZZ_WORK:-$build/work}
runs=${KORVALI_FUZZ_RUNS:-}

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKORVALI_SANITIZE=ON -DKORVALI_FUZZ=ON -DKORVALI_TESTS=OFF >/dev/null
fi
cmake --build "$build" >/dev/null

mapfile -t binaries < <(find "$build/fuzz" -type f -executable ! -name '*.so' | sort)
targets=()
for b in "${binaries[@]}"; do
  name=$(basename "$b")
  if [ -n "${KORVALI_FUZZ_ONLY:-}" ] && [[ " $KORVALI_FUZZ_ONLY " != *" $name "* ]]; then
    continue
  fi
  targets+=("$b")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz.sh: no fuzz targets found in $build/fuzz" >&2
  exit 2
fi
jobs=${KORVALI_FUZZ_JOBS:-${#targets[@]}}

run_one() {
  local binary=$1 name
  name=$(basename "$binary")
  local seeds=$root/fuzz/corpus/$name
  local found=$work/$name/corpus
  mkdir -p "$found" "$work/$name/crashes" "$seeds"
  local limit=(-max_total_time="$seconds")
  [ -n "$runs" ] && limit=(-runs="$runs")
  # New inputs go to the first directory: the work area, not the tree.
  nice -n 10 "$binary" "${limit[@]}" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/$name/crashes/" "$found" "$seeds" >"$work/$name/log" 2>&1 || true
}

mkdir -p "$work"
running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

status=0
printf '%-28s %12s %10s %8s\n' target runs runs/s crashes
for t in "${targets[@]}"; do
  name=$(basename "$t")
  log=$work/$name/log
  done_runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  crashes=$(find "$work/$name/crashes" -type f | wc -l)
  printf '%-28s %12s %10s %8s\n' "$name" "${done_runs:-?}" "${rate:-?}" "$crashes"
  [ "$crashes" -ne 0 ] && status=1
  if [ "${KORVALI_FUZZ_KEEP:-0}" = 1 ]; then
    mkdir -p "$work/$name/merged"
    "$t" -merge=1 "$work/$name/merged" "$root/fuzz/corpus/$name" "$work/$name/corpus" \
      >>"$work/$name/log" 2>&1
    rm -rf "$root/fuzz/corpus/$name"
    mv "$work/$name/merged" "$root/fuzz/corpus/$name"
  fi
done
exit $status
