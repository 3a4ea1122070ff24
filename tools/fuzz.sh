#!/usr/bin/env bash
# Builds every fuzz target (tests/fuzz/*_fuzz.cpp) with clang and libFuzzer
# in build-fuzz and runs each from its seed corpus, one after another:
#
#   tools/fuzz.sh [--seconds S | --runs N]     (default: --seconds 60 each)
#
# New inputs found go to a scratch folder and are dropped; a crash stops the
# script with the failing input saved as build-fuzz/artifacts/<name>-crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

limit="-max_total_time=60"
case "${1:-}" in
  --seconds) limit="-max_total_time=${2:?--seconds needs a number}" ;;
  --runs) limit="-runs=${2:?--runs needs a number}" ;;
  "") ;;
  *) echo "usage: tools/fuzz.sh [--seconds S | --runs N]" >&2; exit 2 ;;
esac

tools/setup.sh
build=${VANTOREL_FUZZ_BUILD:-build-fuzz}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOREL_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "${VANTOREL_FUZZ_JOBS:-$(nproc)}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

artifacts="$root/$build/artifacts"
mkdir -p "$artifacts"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for source in tests/fuzz/*_fuzz.cpp; do
  name=$(basename "$source" _fuzz.cpp)
  mkdir -p "$scratch/$name"
  log="$scratch/$name.log"
  echo "== $name"
  # The readers print reports for every bad input: their output is dropped
  # (-close_fd_mask=3); libFuzzer's own lines and any crash still show.
  if ! "$root/$build/bin/fuzz_$name" "$limit" -close_fd_mask=3 -print_final_stats=1 \
      -artifact_prefix="$artifacts/$name-" "$scratch/$name" "$root/tests/fuzz/corpus/$name" \
      >"$log" 2>&1; then
    cat "$log"
    echo "fuzz: $name failed" >&2
    exit 1
  fi
  grep -E "^(Done|stat::number_of_executed_units|#[0-9]+.*DONE)" "$log" || tail -n 3 "$log"
done
