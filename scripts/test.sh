#!/usr/bin/env bash
# Builds OrbikData and runs every test twice: a plain build (warnings are errors) and a build
# under AddressSanitizer and UndefinedBehaviorSanitizer; then runs every fuzz harness for 20
# seconds where clang is there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -DORBIK_WERROR=ON
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure)

cmake -S . -B build-asan -DORBIK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build-asan -j"$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
(cd build-asan && ctest --output-on-failure)

if command -v clang++ >/dev/null; then
  scripts/fuzz.sh 20
else
  echo "clang++ is missing: the fuzz harnesses were not run." >&2
fi
