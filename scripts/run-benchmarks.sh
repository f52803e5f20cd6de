#!/usr/bin/env bash
# Builds the library and the benchmarks (Release, no extra flags), runs every
# case five times in random interleaved order, prints the speed tables
# (medians, ratios to the limit measured in the same run) and writes them to
# this machine's file, bench/results/<machine>.md (bench/results.py). Extra
# arguments go to the benchmark program, e.g. --benchmark_filter=count:1000000/
# (the file's section then names the command, filter included).
# The raw results stay in build-bench/results.json.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPAVIKII_BUILD_TESTS=OFF -DPAVIKII_BUILD_BENCHMARKS=ON >/dev/null
cmake --build build-bench -j "$(nproc)"
lscpu | grep -E '^Model name' || true
build-bench/bench/pavik_bench --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 \
  --benchmark_out=build-bench/results.json --benchmark_out_format=json "$@"
/usr/bin/python3 bench/report.py build-bench/results.json | tee build-bench/report.md
/usr/bin/python3 bench/results.py write "The library (scripts/run-benchmarks.sh)" \
  --command "scripts/run-benchmarks.sh${*:+ $*}" --tools gcc <build-bench/report.md
