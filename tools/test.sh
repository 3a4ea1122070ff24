#!/usr/bin/env bash
# Installs what is needed, builds everything once with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. Any sanitizer report fails.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
build=${VANTOREL_TEST_BUILD:-build-test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTOREL_SANITIZE=ON -DVANTOREL_WERROR=ON -DVANTOREL_STRICT_SOURCES=ON
cmake --build "$build"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Tools that check content run first: a broken shader or bank fails early.
for check in tools/checks/*.sh; do
  [ -e "$check" ] || continue
  "$check" "$build"
done

# Tests that start a browser or the whole game with its own X server are heavy
# under the sanitizers; running them at half the parallelism keeps their
# deadlines honest on a small machine. Two at a time still: much of their
# time is spent waiting on the browser and the X server, and one at a time
# would leave a two-core machine idle for half an hour.
jobs=$(nproc)
heavy_jobs=$(( jobs / 2 ))
[ "$heavy_jobs" -ge 2 ] || heavy_jobs=$(( jobs >= 2 ? 2 : 1 ))
status=0
ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$jobs" -LE 'web|e2e' || status=1
ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$heavy_jobs" -L 'web|e2e' || status=1
exit $status
