#!/usr/bin/env bash
# The long transfer runs through the corrupting relay, outside the suite: a
# 20 MB random file sent by the door with Alt+Z through tools/zmodem-relay
# into rz. The runs named without "Tcp" are on a pty (the door's line is a
# pty handed in as fd:3, the relay on its other end); those named "Tcp..."
# on a plain TCP line (the door listening, the relay connecting); those
# named "Sz..." send with sz instead of the door, on the same kind of line
# into the same relay, for comparison. Clean, at one corrupted byte per
# 10 000 both ways, at one per 1 000 from the door to rz, at one per 1 000
# both ways, and at one per 1 000 to an rz -e (every control byte escaped,
# which gives up there: docs/reliability.md). Prints one row per run with
# its line, seed, time and result (each run gives up after ten minutes).
# KORVALI_ERROR_SEED picks the relay's corruption (default 7);
# KORVALI_ERROR_RUNS selects runs by name (a gtest filter, default all).
# KORVALI_ERROR_TRACE=DIR keeps in DIR what a failed run needs looking
# into: the relay's corrupted offsets, both streams as delivered, and rz's
# verbose account (about 100 MB for a 20 MB run; each run overwrites it).
# BENCH_BUILD names the Release build directory (default
# build/bench); KORVALI_JOBS caps the parallel build jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD:-build/bench}
jobs=${KORVALI_JOBS:-$(nproc)}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVALI_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs" --target zmodem_e2e_test korvali zmodem-relay >/dev/null

echo "| run | seed | time | rz | file |"
echo "|---|---|---|---|---|"
KORVALI_LONG_RUNS=1 KORVALI_BUILD_DIR="$PWD/$build" "$build/tests/e2e/zmodem_e2e_test" \
  --gtest_filter="Relay/ZmodemErrorRun.*${KORVALI_ERROR_RUNS:-}" 2>&1 | grep -E '^\| |FAILED|OK \]' || true
