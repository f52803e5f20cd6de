#!/usr/bin/env bash
# The pavik command-line benchmark: a fixed-seed long-format file (10
# million rows, 2000 symbols; date, symbol, close), written once, then timed
# in interleaved rounds, the cases in a new random order every round,
# against a plain mawk pass over the same file (the floor for reading it).
# Reports the median time, MB/s of the uncompressed file, the ratio to mawk,
# and the peak RSS (/usr/bin/time -v's maximum resident set size, the
# largest of the rounds).
#
# usage: bench/cli_bench.sh [ROUNDS]     (default 5; build-bench-cli/ holds
#        the build, the data and the outputs; the table goes to this
#        machine's file, bench/results/<machine>.md, by bench/results.py)
# PAVIK_BENCH_CPUS=LIST runs every case under `taskset -c LIST` (on a
# shared machine: one or two cores that stay the same between cases).
# PAVIK_BENCH_BASELINE=PAVIK adds that pavik binary's --last and all-rows
# cases to the same rounds: a before/after comparison of two builds.
# PAVIK_BENCH_THREADS="1 2 4 8" adds the --last and all-rows cases with
# --threads N for each N listed.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/timed.sh
rounds=${1:-5}
build=build-bench-cli
data=$build/data
pin=()
[ -n "${PAVIK_BENCH_CPUS:-}" ] && pin=(taskset -c "$PAVIK_BENCH_CPUS")
baseline=${PAVIK_BENCH_BASELINE:-}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPAVIKII_BUILD_TESTS=OFF -DPAVIKII_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j 4 --target pavik >/dev/null
pavik=$build/tools/pavik
mkdir -p "$data"
csv=$data/long.csv
if [ ! -f "$csv" ]; then
  echo "writing $csv (10 million rows) ..." >&2
  /usr/bin/python3 bench/make_long_csv.py "$csv"
fi
if [ ! -f "$csv.gz" ]; then
  gzip -6 -c "$csv" >"$csv.gz.part" && mv "$csv.gz.part" "$csv.gz"
fi
cat "$csv" "$csv.gz" >/dev/null # into the page cache
bytes=$(stat -c %s "$csv")

names=(
  "mawk -F, '{s+=\$3}' (the floor)"
  "pavik --group-by symbol --last"
  "pavik --group-by symbol -o out.csv (upper, lower)"
  "pavik --group-by symbol -o out.csv, four modes"
  "pavik long.csv.gz --group-by symbol --last"
  "pavik long.csv.gz --group-by symbol -o out.csv"
)
if [ -n "$baseline" ]; then
  names+=("baseline --group-by symbol --last"
    "baseline --group-by symbol -o out.csv (upper, lower)")
fi
# Thread cases from 8 on, two per count: --last, then every row.
thread_counts=${PAVIK_BENCH_THREADS:-}
i=8
for n in $thread_counts; do
  names[i]="pavik --threads $n --group-by symbol --last"
  names[i + 1]="pavik --threads $n --group-by symbol -o out.csv"
  i=$((i + 2))
done
run_case() {
  case $1 in
    0) LC_ALL=C mawk -F, '{s+=$3} END {print s}' "$csv" >/dev/null ;;
    1) "$pavik" "$csv" --group-by symbol --last >/dev/null ;;
    2) "$pavik" "$csv" --group-by symbol -o "$data/out.csv" ;;
    3) "$pavik" "$csv" --group-by symbol -m upper,lower,upper-pct,lower-pct \
         -o "$data/out4.csv" ;;
    4) "$pavik" "$csv.gz" --group-by symbol --last >/dev/null ;;
    5) "$pavik" "$csv.gz" --group-by symbol -o "$data/outgz.csv" ;;
    6) "$baseline" "$csv" --group-by symbol --last >/dev/null ;;
    7) "$baseline" "$csv" --group-by symbol -o "$data/out-baseline.csv" ;;
    *)
      local counts=($thread_counts)
      local n=${counts[($1 - 8) / 2]}
      if (($1 % 2 == 0)); then
        "$pavik" "$csv" --threads "$n" --group-by symbol --last >/dev/null
      else
        "$pavik" "$csv" --threads "$n" --group-by symbol -o "$data/out-t$n.csv"
      fi
      ;;
  esac
}
export -f run_case
export csv pavik data baseline thread_counts
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

results=$(mktemp)
trap 'rm -f "$results"' EXIT
time_rounds "$results" "$rounds" "${!names[@]}"

{
  echo "File: $((bytes / 1000000)) MB, $(($(wc -l <"$csv") - 1)) rows; median of $rounds interleaved rounds."
  echo "Cores: ${PAVIK_BENCH_CPUS:-any} (taskset); load average (1, 5, 15 min) before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg)."
  if [ -n "$baseline" ]; then
    same=different
    cmp -s "$data/out.csv" "$data/out-baseline.csv" && same=identical
    echo "Baseline: $baseline; its all-rows output and this build's are $same."
  fi
  for n in $thread_counts; do
    same=different
    cmp -s "$data/out.csv" "$data/out-t$n.csv" && same=identical
    echo "--threads $n: its all-rows output and the default run's are $same."
  done
  echo
  echo "| case | time | MB/s | ratio to mawk | peak RSS |"
  echo "|---|---|---|---|---|"
  for c in "${!names[@]}"; do
    awk -v c="$c" -v bytes="$bytes" -v name="${names[$c]}" '
      $1 == c { t[++n] = $2; if ($3 > rss) rss = $3 }
      $1 == 0 { m[++k] = $2 }
      function median(a, n,   i, j, x) {
        for (i = 2; i <= n; i++) { x = a[i]; for (j = i - 1; j > 0 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
      END {
        tm = median(t, n); floor = median(m, k)
        printf "| `%s` | %.2f s | %.0f | %.2f | %.1f MB |\n", name, tm, bytes / 1e6 / tm, tm / floor, rss / 1024 }' "$results"
  done
} | tee "$build/report.md"
command="bench/cli_bench.sh${1:+ $1}"
[ -n "${PAVIK_BENCH_CPUS:-}" ] && command="PAVIK_BENCH_CPUS=$PAVIK_BENCH_CPUS $command"
[ -n "$baseline" ] && command="PAVIK_BENCH_BASELINE=$baseline $command"
[ -n "$thread_counts" ] && command="PAVIK_BENCH_THREADS=\"$thread_counts\" $command"
/usr/bin/python3 bench/results.py write "pavik on a large file (bench/cli_bench.sh)" \
  --command "$command" --tools gcc <"$build/report.md"
