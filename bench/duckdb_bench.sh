#!/usr/bin/env bash
# pavik against other tools on the command-line benchmark's long file
# (date, symbol, close; 2000 symbols): a plain mawk pass (the floor for
# reading the file at all), DuckDB (npm @duckdb/node-api,
# bench/duckdb/band.mjs) and Polars (npm nodejs-polars,
# bench/polars/band.mjs) computing the same levels, each at the same thread
# counts as pavik: the screener (pavik --group-by symbol --last) by each
# peer's fastest query and by its window functions, and every row to a CSV
# file. Each case in interleaved rounds, in a new random order every round,
# under /usr/bin/time -v; reports the median time, MB/s, the ratio to mawk,
# pavik's time over each peer's at the same threads, the default thread
# count over --threads 1, the peak RSS (the largest of the rounds) and the
# targets as measured ratios (bench/duckdb_report.py). After the rounds
# every peer's levels, screener and all rows, are checked against pavik's
# (bench/duckdb/agree.py), and pavik's outputs for every thread count
# against each other; figures of a peer that computes something else are
# not written, those of one whose sums drift are, with the differences.
#
# usage: bench/duckdb_bench.sh [ROUNDS]    (default 5)
#   build-bench-cli/ holds pavik and the data (shared with
#   bench/cli_bench.sh), build-bench-duckdb/ the outputs (the all-rows files
#   are removed after the checks); the tables go to this machine's file,
#   bench/results/<machine>.md, by bench/results.py, a section per file
#   size and load.
# PAVIK_BENCH_ROWS=N: the file's rows (default 10000000: long.csv, 222 MB,
#   written in about 15 s). 100000000 writes long-100000000.csv once
#   (2.1 GB, about 2 min) and needs about 30 GB free on this disk while it
#   runs (all-rows outputs of 4.1 GB for pavik and each peer at each thread
#   count) and about 10 GB of free memory (Polars' all-rows query).
# PAVIK_BENCH_CPUS=LIST runs every case under `taskset -c LIST` (e.g. 2-7,
#   cores that other jobs leave alone); pavik's default thread count is then
#   the number of cores in LIST.
# PAVIK_BENCH_THREADS="1 6": the thread counts (default: 1 and pavik's
#   default, the cores the cases may run on); the default count runs pavik
#   without --threads.
# PAVIK_BENCH_LOAD=1 keeps a busy loop on each core of the upper half of
#   those cores throughout the rounds: the competing load under which the
#   default thread count must not be slower than one thread.
# PAVIK_BENCH_PEERS="duckdb polars" (default): the peers to run; "" runs
#   only mawk and pavik (e.g. for the run under load).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/timed.sh
rounds=${1:-5}
rows=${PAVIK_BENCH_ROWS:-10000000}
peers=${PAVIK_BENCH_PEERS-duckdb polars}
load=${PAVIK_BENCH_LOAD:-0}
build=build-bench-cli
data=$build/data
out=build-bench-duckdb
pin=()
[ -n "${PAVIK_BENCH_CPUS:-}" ] && pin=(taskset -c "$PAVIK_BENCH_CPUS")
if ! [[ $rows =~ ^[1-9][0-9]*$ && $rounds =~ ^[1-9][0-9]*$ ]]; then
  echo "duckdb_bench.sh: ROUNDS and PAVIK_BENCH_ROWS are positive integers" >&2
  exit 2
fi
for peer in $peers; do
  [[ $peer == duckdb || $peer == polars ]] || {
    echo "duckdb_bench.sh: PAVIK_BENCH_PEERS names duckdb and polars, not '$peer'" >&2
    exit 2
  }
done

# The cores the cases may run on, one number a word.
cores=$("${pin[@]}" awk '/^Cpus_allowed_list/ { print $2 }' /proc/self/status |
  awk -F, '{ for (i = 1; i <= NF; i++) { n = split($i, r, "-")
      for (c = r[1]; c <= r[n]; c++) printf "%s%d", (s++ ? " " : ""), c } }')
default_threads=$(wc -w <<<"$cores")
threads=${PAVIK_BENCH_THREADS:-1 $default_threads}
top_threads=$(tr ' ' '\n' <<<"$threads" | sort -n | tail -1)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPAVIKII_BUILD_TESTS=OFF -DPAVIKII_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j 4 --target pavik >/dev/null
for peer in $peers; do
  if [ ! -d "bench/$peer/node_modules" ]; then
    (cd "bench/$peer" && npm ci --no-audit --no-fund >&2)
  fi
done
pavik=$build/tools/pavik
mkdir -p "$data" "$out"
csv=$data/long.csv
[ "$rows" = 10000000 ] || csv=$data/long-$rows.csv
if [ ! -f "$csv" ]; then
  echo "writing $csv ($rows rows) ..." >&2
  /usr/bin/python3 bench/make_long_csv.py "$csv" "$rows"
fi
bytes=$(stat -c %s "$csv")

# Cases "KIND:THREADS"; the all-rows ones each keep their output until the
# checks, about 41 bytes a row.
cases=("mawk:1")
for n in $threads; do
  cases+=("pavik-last:$n" "pavik-all:$n")
  for peer in $peers; do cases+=("$peer-last:$n" "$peer-all:$n"); done
done
for peer in $peers; do cases+=("$peer-start:1"); done
[[ " $peers " == *" duckdb "* ]] && cases+=("duckdb-last-window:$top_threads")
[[ " $peers " == *" polars "* ]] && cases+=("polars-last-rolling:$top_threads")
all_outputs=$(printf '%s\n' "${cases[@]}" | grep -c -- '-all:')
need_mb=$((rows * 41 * (all_outputs + 1) / 1000000 + 1000))
free_mb=$(df -Pm "$out" | awk 'NR == 2 { print $4 }')
if ((free_mb < need_mb)); then
  echo "duckdb_bench.sh: the outputs need about $need_mb MB in $out/, $free_mb MB are free" >&2
  exit 1
fi

run_case() {
  local kind=${1%%:*} n=${1##*:} flag=()
  [ "$n" = "$default_threads" ] || flag=(--threads "$n")
  case $kind in
    mawk) LC_ALL=C mawk -F, '{s+=$3} END {print s}' "$csv" >/dev/null ;;
    pavik-last) "$pavik" "$csv" "${flag[@]}" --group-by symbol --last >/dev/null ;;
    pavik-all) "$pavik" "$csv" "${flag[@]}" --group-by symbol -o "$out/$kind-$n.csv" ;;
    duckdb-* | polars-*)
      node "bench/${kind%%-*}/band.mjs" "$csv" "${kind#*-}" "$n" "$out/$kind-$n.csv" ;;
  esac
}
# Untimed, before each case: the last case's written pages to disk and the
# file back into the page cache (all-rows outputs may have pushed it out).
before_case() {
  sync
  cat "$csv" >/dev/null
}
export -f run_case
export csv pavik out default_threads

load_pids=()
results=$(mktemp)
trap 'rm -f "$results" "$results.one"; ((${#load_pids[@]})) && kill "${load_pids[@]}" 2>/dev/null; true' EXIT
load_cores=""
if [ "$load" = 1 ]; then
  load_cores=$(tr ' ' '\n' <<<"$cores" | tail -n $((default_threads / 2)) | paste -sd' ')
  for core in $load_cores; do
    taskset -c "$core" bash -c 'while :; do :; done' &
    load_pids+=($!)
  done
fi
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
time_rounds "$results" "$rounds" "${cases[@]}"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
if ((${#load_pids[@]})); then
  kill "${load_pids[@]}"
  load_pids=()
fi

# The checks: pavik's outputs the same for every thread count, every
# peer's levels within a float step of pavik's.
first=${threads%% *}
same=() same_bytes=yes
for n in $threads; do
  "${pin[@]}" "$pavik" "$csv" --threads "$n" --group-by symbol --last -o "$out/pavik-last-$n.csv"
  [ "$n" = "$first" ] && continue
  last_same=identical all_same=identical
  cmp -s "$out/pavik-last-$first.csv" "$out/pavik-last-$n.csv" || last_same=different same_bytes=no
  cmp -s "$out/pavik-all-$first.csv" "$out/pavik-all-$n.csv" || all_same=different same_bytes=no
  same+=("--threads $n: \`--last\` $last_same, all rows $all_same")
done
((${#same[@]})) || same_bytes=""
screeners=() every=()
for c in "${cases[@]}"; do
  case ${c%%:*} in
    duckdb-last* | polars-last*) screeners+=("$out/${c%%:*}-${c##*:}.csv") ;;
    duckdb-all | polars-all) every+=("$out/${c%%:*}-${c##*:}.csv") ;;
  esac
done
# agreed: yes, drift (some levels beyond a float step: reported, the figures
# stand) or no (a peer computes something else: no figures).
agreed=yes
agree() {
  local status=0
  /usr/bin/python3 bench/duckdb/agree.py "$@" || status=$?
  if ((status == 2)) && [ "$agreed" = yes ]; then
    agreed=drift
  elif ((status != 0 && status != 2)); then
    agreed=no
  fi
}
agreement=$(
  ((${#screeners[@]} == 0)) || agree "$out/pavik-last-$first.csv" "${screeners[@]}"
  ((${#every[@]} == 0)) || agree --all "$out/pavik-all-$first.csv" "${every[@]}"
  echo "$agreed"
)
agreed=$(tail -1 <<<"$agreement")
agreement=$(sed '$d' <<<"$agreement")
rm -f "$out"/*-all-*.csv

case $rows in
  1000000) size="10⁶ rows" ;;
  10000000) size="10⁷ rows" ;;
  100000000) size="10⁸ rows" ;;
  1000000000) size="10⁹ rows" ;;
  *) size="$rows rows" ;;
esac
tools=mawk
for peer in $peers; do tools+=", ${peer/duckdb/DuckDB}"; done
section="pavik against ${tools/polars/Polars}, $size"
[ -n "$load_cores" ] && section+=", a competing load on $((default_threads / 2)) of $default_threads cores"
section+=" (bench/duckdb_bench.sh)"
{
  echo "File: $((bytes / 1000000)) MB, $rows rows, 2000 symbols; period 20, 2 deviations; median of $rounds interleaved rounds."
  if [ -n "${PAVIK_BENCH_CPUS:-}" ]; then
    where="$PAVIK_BENCH_CPUS (taskset, every case)"
  else
    where="any of $default_threads"
  fi
  echo "Cores: $where; pavik's default thread count: $default_threads; load average (1, 5, 15 min) before: $load_before, after: $load_after."
  if [ -n "$load_cores" ]; then
    echo "Competing load: a busy loop on each of cores $load_cores throughout the rounds."
  elif awk -v l="${load_before%% *}" 'BEGIN { exit !(l >= 1) }'; then
    echo "Other jobs were running (a load of ${load_before%% *} before the rounds): the figures of more than one thread shared the cores with them."
  fi
  echo
  /usr/bin/python3 bench/duckdb_report.py "$results" --bytes "$bytes" --threads "$threads" \
    --default-threads "$default_threads" ${load_cores:+--loaded} ${same_bytes:+--same-bytes $same_bytes}
  if ((${#same[@]})); then
    echo
    echo "pavik's outputs against those of \`--threads $first\`: $(printf '%s; ' "${same[@]}" | sed 's/; $//')."
  fi
  if [ -n "$agreement" ]; then
    echo
    echo "Agreement with pavik's levels (bench/duckdb/agree.py: the peers add in double arithmetic in their own order, both sides write 32-bit floats):"
    echo
    sed 's/^/- /' <<<"$agreement"
    if [ "$agreed" = drift ]; then
      echo
      echo "Where a peer's levels differ from pavik's by more than a float step (above), its figures are those of a less exact computation ([docs/performance.md](../../docs/performance.md#pavik-against-other-tools) says why)."
    fi
  fi
  echo
  versions="Versions: $(dpkg-query -W -f='mawk ${Version}' mawk 2>/dev/null || echo mawk)"
  for peer in $peers; do
    versions+=", $(node -e "
      const [name, pkg] = { duckdb: ['DuckDB', '@duckdb/node-api'], polars: ['Polars', 'nodejs-polars'] }['$peer'];
      console.log(name + ' ' + require('./bench/$peer/node_modules/' + pkg + '/package.json').version)")"
  done
  echo "$versions."
} | tee "$out/report.md"
if [ "$agreed" = no ]; then
  echo "duckdb_bench.sh: a peer's levels disagree with pavik's (above); the figures stay in $out/report.md, not in the results file" >&2
  exit 1
fi
command="bench/duckdb_bench.sh${1:+ $1}"
for setting in PAVIK_BENCH_PEERS PAVIK_BENCH_LOAD PAVIK_BENCH_THREADS PAVIK_BENCH_CPUS PAVIK_BENCH_ROWS; do
  [ -n "${!setting+set}" ] && command="$setting=\"${!setting}\" $command"
done
/usr/bin/python3 bench/results.py write "$section" --command "$command" --tools gcc,node <"$out/report.md"
