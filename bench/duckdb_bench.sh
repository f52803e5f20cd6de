#!/usr/bin/env bash
# pavik against other tools on the command-line benchmark's file (10
# million rows, 2000 symbols; date, symbol, close): a plain mawk pass (the
# floor for reading the file at all) and DuckDB (npm @duckdb/node-api,
# bench/duckdb/band.mjs) computing the same levels by SQL window functions,
# at 1 thread and at 8 threads. Each case in interleaved rounds, in a new
# random order every round; reports the median time, the ratio to mawk,
# pavik's time over DuckDB's, and the peak RSS (/usr/bin/time -v, the
# largest of the rounds), with the load average; then checks that DuckDB's
# screener levels agree with pavik's (bench/duckdb/agree.py).
#
# usage: bench/duckdb_bench.sh [ROUNDS]    (default 5; build-bench-cli/
#        holds pavik and the data, shared with bench/cli_bench.sh;
#        build-bench-duckdb/ the outputs; the table goes to this machine's
#        file, bench/results/<machine>.md, by bench/results.py)
# PAVIK_BENCH_CPUS=LIST runs every case but DuckDB at 8 threads under
# `taskset -c LIST` (one or two cores that stay the same between cases);
# DuckDB at 8 threads always gets every core, so other jobs disturb it.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/timed.sh
rounds=${1:-5}
build=build-bench-cli
data=$build/data
out=build-bench-duckdb
pin=()
[ -n "${PAVIK_BENCH_CPUS:-}" ] && pin=(taskset -c "$PAVIK_BENCH_CPUS")

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPAVIKII_BUILD_TESTS=OFF -DPAVIKII_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j 4 --target pavik >/dev/null
if [ ! -d bench/duckdb/node_modules/@duckdb/node-api ]; then
  (cd bench/duckdb && npm ci --no-audit --no-fund >&2)
fi
pavik=$build/tools/pavik
band=bench/duckdb/band.mjs
mkdir -p "$data" "$out"
csv=$data/long.csv
if [ ! -f "$csv" ]; then
  echo "writing $csv (10 million rows) ..." >&2
  /usr/bin/python3 bench/make_long_csv.py "$csv"
fi
cat "$csv" >/dev/null # into the page cache
bytes=$(stat -c %s "$csv")

names=(
  "mawk -F, '{s+=\$3}' (the floor)"
  "pavik --group-by symbol --last"
  "pavik --group-by symbol -o out.csv"
  "DuckDB screener, 1 thread"
  "DuckDB screener, 8 threads"
  "DuckDB all rows to a CSV file, 1 thread"
  "DuckDB all rows to a CSV file, 8 threads"
  "Node and DuckDB started, no query (in every DuckDB figure)"
)
# The 8-thread cases run on every core whatever PAVIK_BENCH_CPUS says.
unpinned=(4 6)
run_case() {
  case $1 in
    0) LC_ALL=C mawk -F, '{s+=$3} END {print s}' "$csv" >/dev/null ;;
    1) "$pavik" "$csv" --group-by symbol --last >/dev/null ;;
    2) "$pavik" "$csv" --group-by symbol -o "$out/pavik-all.csv" ;;
    3) node "$band" "$csv" last 1 "$out/duckdb-last-1.csv" ;;
    4) node "$band" "$csv" last 8 "$out/duckdb-last-8.csv" ;;
    5) node "$band" "$csv" all 1 "$out/duckdb-all-1.csv" ;;
    6) node "$band" "$csv" all 8 "$out/duckdb-all-8.csv" ;;
    7) node "$band" "$csv" start 1 /dev/null ;;
  esac
}
export -f run_case
export csv pavik band out
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

results=$(mktemp)
trap 'rm -f "$results" "$results.one"' EXIT
time_rounds "$results" "$rounds" "${!names[@]}"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# The screener's levels from pavik, for the check against DuckDB's.
"$pavik" "$csv" --group-by symbol --last -o "$out/pavik-last.csv"
agree_1=$(/usr/bin/python3 bench/duckdb/agree.py "$out/pavik-last.csv" "$out/duckdb-last-1.csv")
agree_8=$(/usr/bin/python3 bench/duckdb/agree.py "$out/pavik-last.csv" "$out/duckdb-last-8.csv")
rows_pavik=$(($(wc -l <"$out/pavik-all.csv") - 1))
rows_duckdb=$(($(wc -l <"$out/duckdb-all-1.csv") - 1))

# median CASE: the median time of one case, in seconds.
median() {
  awk -v c="$1" '
    $1 == c { t[++n] = $2 }
    END {
      for (i = 2; i <= n; i++) { x = t[i]; for (j = i - 1; j > 0 && t[j] > x; j--) t[j + 1] = t[j]; t[j + 1] = x }
      print n % 2 ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2 }' "$results"
}
peak_mb() {
  awk -v c="$1" '$1 == c && $3 > kb { kb = $3 } END { printf "%.1f", kb / 1024 }' "$results"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
declare -a t
for c in "${!names[@]}"; do t[c]=$(median "$c"); done

{
  echo "File: $((bytes / 1000000)) MB, $(($(wc -l <"$csv") - 1)) rows, 2000 symbols; period 20, 2 deviations; median of $rounds interleaved rounds."
  echo "Cores: ${PAVIK_BENCH_CPUS:-any} (taskset) for every case but DuckDB at 8 threads, which has all $(nproc); load average (1, 5, 15 min) before: $load_before, after: $load_after."
  busy=$(awk -v l="${load_before%% *}" 'BEGIN { print (l >= 1) ? "yes" : "no" }')
  if [ "$busy" = yes ]; then
    echo "Other jobs were running (a load of ${load_before%% *} on $(nproc) CPUs before the rounds): the 8-thread figures shared the cores with them and are slower than on a quiet machine; the pinned figures less so, yet their cores were not reserved either."
  fi
  echo
  echo "| case | time | MB/s | ratio to mawk | peak RSS |"
  echo "|---|---|---|---|---|"
  for c in "${!names[@]}"; do
    rate=$(awk -v b="$bytes" -v t="${t[c]}" 'BEGIN { printf "%.0f", b / 1e6 / t }')
    [ "$c" = 7 ] && rate="–" # reads nothing
    printf '| %s | %.2f s | %s | %.2f | %s MB |\n' "${names[$c]}" "${t[c]}" \
      "$rate" "$(ratio "${t[c]}" "${t[0]}")" "$(peak_mb "$c")"
  done
  echo
  echo "| pavik's time over DuckDB's | 1 thread | 8 threads |"
  echo "|---|---|---|"
  echo "| screener (\`--last\`) | $(ratio "${t[1]}" "${t[3]}") | $(ratio "${t[1]}" "${t[4]}") |"
  echo "| all rows to a file | $(ratio "${t[2]}" "${t[5]}") | $(ratio "${t[2]}" "${t[6]}") |"
  echo
  echo "Agreement of the screener's levels (DuckDB adds and multiplies in doubles in its own order, pavik writes 32-bit floats): 1 thread: $agree_1; 8 threads: $agree_8. All rows: pavik wrote $rows_pavik rows, DuckDB $rows_duckdb (grouped by symbol, not in the file's order)."
  echo
  echo "Versions: $(node -e "console.log('DuckDB ' + require('./bench/duckdb/node_modules/@duckdb/node-api/package.json').version)"), $(dpkg-query -W -f='mawk ${Version}' mawk 2>/dev/null || echo mawk)."
} | tee "$out/report.md"
command="bench/duckdb_bench.sh${1:+ $1}"
[ -n "${PAVIK_BENCH_CPUS:-}" ] && command="PAVIK_BENCH_CPUS=$PAVIK_BENCH_CPUS $command"
/usr/bin/python3 bench/results.py write "pavik against mawk and DuckDB (bench/duckdb_bench.sh)" \
  --command "$command" --tools gcc,node <"$out/report.md"
