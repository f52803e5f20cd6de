#!/usr/bin/env bash
# scripts/apt-common.sh's apt_get against a stand-in apt-get on the PATH
# (no root, no real apt run): it passes DPkg::Lock::Timeout, runs apt-get
# again when it failed on a lock another run holds, keeps apt-get's output
# and exit status, and gives up after PAVIKII_APT_WAIT seconds.
#
#   tests/apt_wait_test.sh scripts/apt-common.sh
set -uo pipefail
common=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/pavikii-apt.XXXXXX")
trap 'rm -rf "$work"' EXIT

# apt-get that fails on a lock for its first $LOCKED runs, then exits with
# $STATUS; it logs its arguments, one run a line.
mkdir "$work/bin"
cat >"$work/bin/apt-get" <<'EOF'
#!/bin/sh
echo "$*" >>"$RUNS"
if [ "$(wc -l <"$RUNS")" -le "$LOCKED" ]; then
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 42 (apt-get)" >&2
  echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
  exit 100
fi
echo "apt-get ran"
[ "$STATUS" -eq 0 ] || echo "E: Unable to locate package nothing" >&2
exit "$STATUS"
EOF
chmod +x "$work/bin/apt-get"

failures=0
# case NAME LOCKED STATUS WAIT WANT_STATUS WANT_RUNS: one call of apt_get.
case_() {
  local name=$1 status=0
  export LOCKED=$2 STATUS=$3 PAVIKII_APT_WAIT=$4 RUNS=$work/$name.runs
  : >"$RUNS"
  PATH=$work/bin:$PATH bash -c 'set -e; source "$1"; apt_get install nothing' _ "$common" \
    >"$work/$name.out" 2>"$work/$name.err" || status=$?
  local runs
  runs=$(wc -l <"$RUNS")
  if [ "$status" -ne "$5" ] || [ "$runs" -ne "$6" ] ||
    ! grep -q "^-o DPkg::Lock::Timeout=[0-9]* install nothing$" "$RUNS" ||
    { [ "$5" -eq 0 ] && ! grep -qx "apt-get ran" "$work/$name.out"; }; then
    echo "FAILED: $name: exit status $status (want $5), $runs runs (want $6)"
    sed 's/^/    /' "$RUNS" "$work/$name.out" "$work/$name.err"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}
case_ "no lock held" 0 0 600 0 1
case_ "a lock held at first: waits, runs again, succeeds" 1 0 600 0 2
case_ "another error: no second run, apt-get's status" 0 100 600 100 1
case_ "a lock held past PAVIKII_APT_WAIT: gives up with apt-get's status" 3 0 0 100 1

# What the user sees: the retry said, apt-get's error passed on.
grep -q "another apt run holds the lock named above" "$work/a lock held at first: waits, runs again, succeeds.err" ||
  { echo "FAILED: no word of the retry"; failures=$((failures + 1)); }
grep -q "^E: Unable to locate package nothing$" "$work/another error: no second run, apt-get's status.err" ||
  { echo "FAILED: apt-get's error not passed on"; failures=$((failures + 1)); }

[ $failures -eq 0 ] && echo "apt_get: all passed"
exit $((failures != 0))
