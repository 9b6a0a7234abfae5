#!/usr/bin/env bash
# Installs what the tests need, then builds and tests with both compilers:
# clang with AddressSanitizer and UndefinedBehaviorSanitizer (fuzz targets get
# a short smoke run, benchmarks are built), and GCC in Release. Warnings are
# errors in both builds. KORVALI_JOBS caps the parallel jobs (default: every
# core).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
jobs=${KORVALI_JOBS:-$(nproc)}
clang_build=${KORVALI_TEST_BUILD:-build/test}
gcc_build=${KORVALI_TEST_GCC_BUILD:-build/test-gcc}

cmake -S . -B "$clang_build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKORVALI_WERROR=ON -DKORVALI_SANITIZE=ON -DKORVALI_FUZZ=ON -DKORVALI_BENCH=ON
cmake --build "$clang_build" -j "$jobs"
(
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  ctest --test-dir "$clang_build" -j "$jobs" --output-on-failure --timeout 300
)

cmake -S . -B "$gcc_build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DKORVALI_WERROR=ON
cmake --build "$gcc_build" -j "$jobs"
ctest --test-dir "$gcc_build" -j "$jobs" --output-on-failure --timeout 300
