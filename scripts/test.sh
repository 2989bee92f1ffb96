#!/usr/bin/env bash
# Builds OrbikData and runs every test twice: a plain build (warnings are errors) and a build
# under AddressSanitizer and UndefinedBehaviorSanitizer. The plain build is also packed into the
# Debian package, which is then checked as a user would meet it. Last, every fuzz harness runs
# for 20 seconds where clang is there.
# The tests run two at a time: most of their time is spent waiting out a line's time-outs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

# Configured for the package too, so that packing it builds nothing more.
cmake -S . -B build -DORBIK_WERROR=ON -DORBIK_PACKAGE=ON -DCMAKE_INSTALL_PREFIX=/usr
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")
package=$(scripts/package.sh build)
scripts/check-package.sh "$package"

cmake -S . -B build-asan -DORBIK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build-asan -j"$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
(cd build-asan && ctest --output-on-failure -j"$jobs")

if command -v clang++ >/dev/null; then
  scripts/fuzz.sh 20
else
  echo "clang++ is missing: the fuzz harnesses were not run." >&2
fi
