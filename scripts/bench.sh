#!/usr/bin/env bash
# Builds Release in its own directory and runs every benchmark under bench/,
# then prints one table: the whole-run benchmarks' figures against their
# baselines (cat into the same line) with the ratios, and every Google
# Benchmark case's time. BENCH_BUILD names the build directory (default
# build/bench); KORVALI_JOBS caps the parallel build jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD:-build/bench}
jobs=${KORVALI_JOBS:-$(nproc)}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKORVALI_BENCH=ON -DKORVALI_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Every program the bench/ folders build, whatever its name.
mapfile -t programs < <(find "$build/bench" -type f -perm -u+x -not -path '*/CMakeFiles/*' | sort)
if [ "${#programs[@]}" -eq 0 ]; then
  echo "no benchmarks built under $build/bench" >&2
  exit 1
fi

# A benchmark that fails is reported in the table and makes the script
# fail at the end; the others still run.
failed=0
for program in "${programs[@]}"; do
  name=$(basename "$program")
  echo "== $name" >&2
  if ! "$program" --benchmark_out="$out/$name.csv" --benchmark_out_format=csv \
    >"$out/$name.txt" 2>"$out/$name.err"; then
    echo "$name failed:" >&2
    cat "$out/$name.err" >&2
    echo "| $name | failed (see above) | |" >"$out/$name.txt"
    : >"$out/$name.csv"
    failed=1
  fi
done

echo
echo "| figure | measured | ratio |"
echo "|---|---|---|"
for program in "${programs[@]}"; do
  name=$(basename "$program")
  # Rows the whole-run benchmarks print themselves.
  grep '^| ' "$out/$name.txt" || true
  # Every case's time from the CSV (the header line starts with "name").
  awk -F, -v bench="$name" '
    found && $1 !~ /_(BigO|RMS)"?$/ { gsub(/"/, "", $1); printf "| %s %s | %.3g %s per iteration | |\n", bench, $1, $3, $5 }
    /^name,/ { found = 1 }
  ' "$out/$name.csv"
done
echo
echo "Made by: scripts/bench.sh ($(date -u +%Y-%m-%d), $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg))"
exit "$failed"
