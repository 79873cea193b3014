#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer, runs
# every test, then runs each fuzz target for a short bounded time.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
tarox_install_deps

jobs=$(nproc)
export TAROX_NO_MSGBOX=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAROX_SANITIZE=ON >/dev/null
cmake --build build/asan -j "$jobs"

run_headless=()
if [ -z "${DISPLAY:-}" ]; then run_headless=(xvfb-run -a -s "-screen 0 1024x768x24"); fi
"${run_headless[@]}" ctest --test-dir build/asan --output-on-failure -j "$jobs"

# The threaded tests again under ThreadSanitizer; any report fails the run.
tsan_tests=(test_lib_input_thread_test test_platform_thread_test test_lib_timer_test test_lib_text_ring_test
  test_lib_bgm_mod_test test_lib_plugin_host_test test_game_precache_test)
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAROX_TSAN=ON -DTAROX_BENCH=OFF -DTAROX_CONTENT=OFF >/dev/null
cmake --build build/tsan -j "$jobs" --target "${tsan_tests[@]}"
for t in "${tsan_tests[@]}"; do
  if ! TSAN_OPTIONS=halt_on_error=1:exitcode=66 build/tsan/"$t" --gtest_brief=1; then
    echo "ThreadSanitizer run of $t failed"; exit 1
  fi
done

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAROX_FUZZ=ON >/dev/null
cmake --build build/fuzz -j "$jobs"

fuzz_seconds=${TAROX_FUZZ_SECONDS:-15}
fuzz_failed=0
fuzz_one() {
  local target=$1 name work seeds
  name=$(basename "$target")
  work=$(mktemp -d)
  seeds=$PWD/fuzz/corpus/${name%_fuzz}  # absolute: some targets change folder
  [ -d "$seeds" ] || seeds=
  if "$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$work/" -print_final_stats=0 "$work" $seeds >"$work.log" 2>&1; then
    echo "fuzz $name: ok"
  else
    echo "fuzz $name: FAILED"; tail -n 60 "$work.log"
    mkdir -p build/fuzz-failures && cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* build/fuzz-failures/ 2>/dev/null
    return 1
  fi
  rm -rf "$work" "$work.log"
}
targets=(build/fuzz/*_fuzz)
if [ -e "${targets[0]}" ]; then
  for t in "${targets[@]}"; do
    fuzz_one "$t" &
  done
  for job in $(jobs -p); do wait "$job" || fuzz_failed=1; done
fi
if [ "$fuzz_failed" -ne 0 ]; then echo "fuzzing found failures"; exit 1; fi
echo "all tests and fuzz runs passed"
