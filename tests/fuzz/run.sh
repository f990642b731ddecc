#!/usr/bin/env bash
# Builds the fuzz targets with clang (ASan, UBSan, libFuzzer) and runs each over its corpus.
# Usage: tests/fuzz/run.sh SECONDS   each target for that long (findings go to build-fuzz/findings)
#        tests/fuzz/run.sh --runs N  each target for N inputs (CI)
set -euo pipefail
cd "$(dirname "$0")/../.."
limit="-max_total_time=${1:-60}"
if [ "${1:-}" = "--runs" ]; then limit="-runs=${2:-2000}"; fi
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQNWIN_SANITIZE=ON \
  -DQNWIN_FUZZ=ON -DQNWIN_BUILD_TESTS=OFF -DQNWIN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"${QNWIN_JOBS:-5}" --target fuzz_avi fuzz_wav fuzz_flic fuzz_image fuzz_seeds >/dev/null
corpus="$build/corpus"
[ -d "$corpus/avi" ] || tests/fuzz/make_corpus.sh "$build" "$corpus"
mkdir -p "$build/findings"
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
for target in avi wav flic image; do
  dict=()
  echo "== fuzz_$target"
  # Memory per input is capped: a tiny hostile file must not cost gigabytes.
  if ! "$build/tests/fuzz/fuzz_$target" "$corpus/$target" "$limit" -rss_limit_mb=2048 -malloc_limit_mb=1024 \
      -timeout=20 -artifact_prefix="$build/findings/${target}-" -print_final_stats=1 2>"$build/fuzz_$target.log"; then
    status=1
    tail -40 "$build/fuzz_$target.log"
  fi
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$build/fuzz_$target.log" || true
done
exit $status
