#!/usr/bin/env bash
# One row of a long table, step by step (bench/pavik_rows_bench.cpp): ns per
# row for reading the value cell, finding the series, pushing the entry and
# writing a float, each beside the functions it could be replaced by, in
# random interleaved order; medians into this machine's results file.
#
# usage: bench/rows_bench.sh [REPETITIONS]   (default 9; build in
#        build-bench-rows/; PAVIK_BENCH_CPUS=LIST pins the run with
#        `taskset -c LIST`, as on a shared machine)
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=${1:-9}
build=build-bench-rows
pin=()
[ -n "${PAVIK_BENCH_CPUS:-}" ] && pin=(taskset -c "$PAVIK_BENCH_CPUS")

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPAVIKII_BUILD_TESTS=OFF -DPAVIKII_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j 4 --target pavik_rows_bench >/dev/null
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
"${pin[@]}" "$build/bench/pavik_rows_bench" \
  --benchmark_repetitions="$repetitions" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 \
  --benchmark_out="$build/rows.json" --benchmark_out_format=json >/dev/null
{
  echo "Medians of $repetitions interleaved repetitions; cores: ${PAVIK_BENCH_CPUS:-any} (taskset);"
  echo "load average (1, 5, 15 min) before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg)."
  echo
  /usr/bin/python3 bench/rows_report.py "$build/rows.json"
} | tee "$build/report.md"
command="bench/rows_bench.sh${1:+ $1}"
[ -n "${PAVIK_BENCH_CPUS:-}" ] && command="PAVIK_BENCH_CPUS=$PAVIK_BENCH_CPUS $command"
/usr/bin/python3 bench/results.py write "pavik, one row step by step (bench/rows_bench.sh)" \
  --command "$command" --tools gcc <"$build/report.md"
