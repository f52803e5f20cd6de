#!/usr/bin/env bash
# Builds the library and the benchmarks (Release, no extra flags) and runs
# them: three repetitions of every case, medians reported. Extra arguments go
# to the benchmark program, e.g. --benchmark_filter='count:1000000/'.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPAVIKII_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)"
lscpu | grep -E '^Model name' || true
exec build-bench/bench/pavik_bench --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.5 "$@"
