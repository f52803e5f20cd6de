#!/usr/bin/env bash
# Builds the C library and the Python package (Release, no extra flags) and
# times the package against them (bench/python_bench.py): band_touch against
# PavikII through ctypes and a pandas rolling band, then levels(by="symbol")
# (with and without copy=False) and screen on 10 million rows against
# pandas' rolling band, each in its own process with its peak memory, and
# levels' time by step. Every run is pinned to the CPUs PAVIKII_BENCH_CPUS
# names (taskset; default 0-3), and the machine's load is noted before and
# after: on a shared machine the figures move with it. Build trees go to
# build-bench-python/; the report goes to this machine's file,
# bench/results/<machine>.md (bench/results.py).
# Needs what scripts/setup.sh and scripts/setup-python.sh install.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-bench-python

cmake -S . -B "$dir/native" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPAVIKII_BUILD_TESTS=OFF -DPAVIKII_BUILD_TOOLS=OFF -DPAVIKII_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$dir/native" -j 4 --target PavikII >/dev/null
rm -rf "$dir/venv"
/usr/bin/python3 -m venv --system-site-packages "$dir/venv"
"$dir/venv/bin/pip" install --no-build-isolation --no-index --quiet \
  --config-settings=build-dir="$PWD/$dir/build" .
cpus=${PAVIKII_BENCH_CPUS:-0-3}
python=(taskset -c "$cpus" "$dir/venv/bin/python")

{
  echo "CPUs: $cpus of $(nproc); load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  "${python[@]}" bench/python_bench.py arrays "$dir/native/libPavikII.so"
  for which in pavik pavik-in-place screen pandas; do
    /usr/bin/time -v "${python[@]}" bench/python_bench.py frame "$which" 2>"$dir/time-$which.txt" |
      tail -n 1 | tee "$dir/frame-$which.txt"
    grep -E 'Maximum resident' "$dir/time-$which.txt" | sed "s/^\s*/  $which: /"
  done
  seconds() { sed -E 's/.*: ([0-9.]+) s .*/\1/' "$dir/frame-$1.txt"; }
  for which in pavik pavik-in-place screen; do
    "$dir/venv/bin/python" -c "import sys; print(f'pandas rolling band / {sys.argv[1]}: {float(sys.argv[2]) / float(sys.argv[3]):.1f}')" \
      "$which" "$(seconds pandas)" "$(seconds "$which")"
  done
  "${python[@]}" bench/python_bench.py steps | tail -n +2
  echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
} | tee "$dir/report.txt"
"${python[@]}" bench/results.py write "The Python package (scripts/run-python-benchmarks.sh)" \
  --command scripts/run-python-benchmarks.sh --tools gcc,python,numpy,pandas --pre <"$dir/report.txt"
