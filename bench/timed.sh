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

# time_rounds RESULTS ROUNDS CASE...: ROUNDS rounds of time_case over the
# cases, in a new order every round, so that no case always follows the
# same one; each behind the array `pin` (e.g. taskset), except the cases in
# the array `unpinned`, if the benchmark sets one. A benchmark that defines
# a function `before_case` has it called, untimed, before every case.
time_rounds() {
  local results=$1 rounds=$2 round c
  shift 2
  for round in $(seq "$rounds"); do
    echo "round $round of $rounds" >&2
    for c in $(shuf -e "$@"); do
      if declare -F before_case >/dev/null; then before_case "$c"; fi
      if [[ " ${unpinned[*]-} " == *" $c "* ]]; then
        time_case "$results" "$c"
      else
        time_case "$results" "$c" "${pin[@]}"
      fi
    done
  done
}
