#!/usr/bin/env bash
# Runs Windows test programs under Wine in a throw-away prefix.
#
#   wine.sh setup PREFIX                   create the prefix, start wineserver
#   wine.sh run PREFIX LOADER DIR EXE ARG  run EXE from DIR, print its output
#   wine.sh stop PREFIX                    stop wineserver
#
# Every Wine command writes to files, never to our standard output: Wine's
# background services inherit it and would hold a pipe open for minutes.
set -u
action=$1
export WINEPREFIX=$2
export WINEDEBUG=-all
# No Mono or Gecko installers: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
shift 2

case "$action" in
  setup)
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    log=$WINEPREFIX/setup.log
    wine wineboot -i </dev/null >"$log" 2>&1 &&
      wineserver -w </dev/null >>"$log" 2>&1 &&
      wineserver -p </dev/null >>"$log" 2>&1 &&
      wine cmd /c exit </dev/null >>"$log" 2>&1
    rc=$?
    [ $rc -eq 0 ] || { echo "Wine set-up failed ($rc):"; tail -n 20 "$log"; }
    exit $rc
    ;;
  run)
    loader=$1 dir=$2
    shift 2
    out=$(mktemp "$WINEPREFIX/run.XXXXXX")
    cd "$dir" || exit 1
    "$loader" "$@" </dev/null >"$out.stdout" 2>"$out.stderr"
    rc=$?
    cat "$out.stdout"
    [ $rc -eq 0 ] || cat "$out.stderr"
    rm -f "$out" "$out.stdout" "$out.stderr"
    exit $rc
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1
    exit 0
    ;;
esac
echo "usage: wine.sh setup|run|stop PREFIX ..." >&2
exit 2
