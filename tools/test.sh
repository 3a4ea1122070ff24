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

ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$(nproc)"
