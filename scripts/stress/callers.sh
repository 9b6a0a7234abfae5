#!/usr/bin/env bash
# Slow and stalled callers: the whole-program tests of callers who read
# 100 bytes a second (on an inherited socket, a pty the door creates and a
# listening socket: kept), of the slowest callers each line keeps (a pty
# made or handed over, a Unix socket) and of callers who read nothing
# there, who stop reading (held back, nothing lost) and who never read
# again (dropped with 99 after the bound), REPEAT times
# each (default 3), all side by side. Needs the test build (GoogleTest,
# libvterm: scripts/install-deps.sh --tests).
#
#   scripts/stress/callers.sh [REPEAT]
source "$(dirname "$0")/common.sh"
repeat=${1:-3}
tests=${KORVALI_STRESS_TEST_BUILD:-$root/build/stress-tests}
if [ ! -f "$tests/build.ninja" ]; then
  cmake -S "$root" -B "$tests" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVALI_TESTS=ON >/dev/null
fi
cmake --build "$tests" --target remote_e2e_test korvali korvali-console >/dev/null
start=$(now_ms)
KORVALI_BUILD_DIR=$tests ctest --test-dir "$tests" -R 'SlowCaller|SlowestCaller|RemoteFlow' \
  --repeat until-fail:"$repeat" -j 6 --timeout 600 --output-on-failure | tail -4
echo "repeat=$repeat seconds=$((($(now_ms) - start) / 1000))"
