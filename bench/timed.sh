# Sourced by the command-line benchmarks (bench/cli_bench.sh,
# bench/duckdb_bench.sh): one timed run of one of their cases.
#
#   time_case RESULTS CASE [PREFIX...]
#
# runs `run_case CASE` (a function the benchmark exports) under
# /usr/bin/time -v, behind PREFIX if given (e.g. taskset -c 6,7), and
# appends "CASE SECONDS PEAK-RSS-KB" to RESULTS.
time_case() {
  local results=$1 c=$2
  shift 2
  "$@" /usr/bin/time -v -o "$results.one" bash -c "run_case $c"
  awk -v c="$c" -F': ' '
    /Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0
      for (i = 1; i <= n; i++) s = s * 60 + t[i] }
    /Maximum resident set size/ { kb = $2 }
    END { print c, s, kb }' "$results.one" >>"$results"
  rm -f "$results.one"
}
