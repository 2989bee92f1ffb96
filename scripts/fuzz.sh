#!/usr/bin/env bash
# Builds the fuzz harnesses of fuzz/ with clang (libFuzzer, ASan, UBSan) in build-fuzz and runs
# each of them (or the HARNESSes named) for SECONDS (default 60) on a working copy of its seed
# corpus, which later runs continue. Prints each harness's executions and their rate; fails when
# a harness finds a crash, a sanitizer report or a broken property (the input is left in
# build-fuzz/findings/<harness>/).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift $(($# > 0 ? 1 : 0))
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for seeds in fuzz/corpus/*/; do harnesses+=("$(basename "$seeds")"); done
fi
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DORBIK_FUZZ=ON -DBUILD_TESTING=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target orbik_fuzz

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
# While fuzzing, reports leave out where a block was allocated and freed: recording that stack
# at every allocation takes a third of the time. What is found is detected all the same, and its
# replay below, with the default options, names both places.
fuzzing_asan_options=$ASAN_OPTIONS:malloc_context_size=0
# A time zone named spares the C library a look at /etc/localtime at every reading of the clock.
export TZ=${TZ:-UTC}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
passed=0
failed=0
for name in "${harnesses[@]}"; do
  seeds=fuzz/corpus/$name/
  [ -d "$seeds" ] || { echo "fuzz: no harness $name" >&2; exit 2; }
  work=build-fuzz/corpus/$name
  findings=build-fuzz/findings/$name
  mkdir -p "$work" "$findings"
  cp -n "$seeds"* "$work"/ 2>/dev/null || true
  log=build-fuzz/$name.log
  if ASAN_OPTIONS=$fuzzing_asan_options "build-fuzz/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$work" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    echo "$name: ${runs:-?} executions, ${rate:-?} per second"
    passed=$((passed + 1))
  else
    finding=$(find "$findings" -type f -printf '%T@ %p\n' | sort -n | tail -n 1 | cut -d' ' -f2-)
    [ -z "$finding" ] || "build-fuzz/fuzz/$name" "$finding" >"$log.replay" 2>&1 || true
    echo "$name: FAILED, see $log, $log.replay and $findings" >&2
    tail -n 30 "$log" >&2
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
