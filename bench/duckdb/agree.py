#!/usr/bin/python3
"""Checks that DuckDB's screener levels agree with pavik's, symbol by symbol.

    agree.py PAVIK.csv DUCKDB.csv [TOLERANCE]     (default 1e-5)

Both files hold one row per symbol (date, symbol, close, upper, lower,
upper-pct, lower-pct), in any order. DuckDB computes in double arithmetic
in its own order and prints doubles; pavik's levels come from PavikII's
running sums, rounded to 32-bit floats. So they agree to a relative
tolerance, not bit for bit: a cell agrees when both are empty (no level) or
|p − d| ≤ TOLERANCE·max(|p|, |d|) (percentages near 0 may instead differ by
TOLERANCE·100 of a percentage point: they are differences of the levels
from the close). Prints one line, the largest relative difference of the
levels; exits 1 and names the first symbols that disagree otherwise.
"""
import csv
import sys

COLUMNS = ("upper", "lower", "upper-pct", "lower-pct")


def read(path):
    with open(path, newline="") as f:
        rows = {row["symbol"]: row for row in csv.DictReader(f)}
    if not rows:
        raise SystemExit(f"agree.py: {path}: no rows")
    return rows


def relative(p, d):
    scale = max(abs(p), abs(d))
    return abs(p - d) / scale if scale else 0.0


def disagreement(column, p_text, d_text, tolerance):
    """None when the cells agree, else why not."""
    if not p_text or not d_text:
        return None if p_text == d_text else f"{column}: '{p_text}' against '{d_text}'"
    p, d = float(p_text), float(d_text)
    if relative(p, d) <= tolerance:
        return None
    if column.endswith("-pct") and abs(p - d) <= tolerance * 100:
        return None
    return f"{column}: {p_text} against {d_text}"


def main(argv):
    if len(argv) not in (2, 3):
        raise SystemExit(__doc__.strip().splitlines()[2].strip())
    tolerance = float(argv[2]) if len(argv) == 3 else 1e-5
    pavik, duck = read(argv[0]), read(argv[1])
    if pavik.keys() != duck.keys():
        missing = sorted(pavik.keys() ^ duck.keys())[:5]
        raise SystemExit(f"agree.py: the symbols differ, e.g. {missing}")
    worst, levels, problems = 0.0, 0, []
    for symbol, p in pavik.items():
        d = duck[symbol]
        for column in COLUMNS:
            why = disagreement(column, p[column], d[column], tolerance)
            if why:
                problems.append(f"{symbol} {why}")
        for column in ("upper", "lower"):
            if p[column] and d[column]:
                levels += 1
                worst = max(worst, relative(float(p[column]), float(d[column])))
    if problems:
        print(f"agree.py: {len(problems)} cells differ by more than {tolerance:g}:",
              *problems[:5], sep="\n  ", file=sys.stderr)
        sys.exit(1)
    print(f"{len(pavik)} symbols, {levels} levels agree within {tolerance:g}; "
          f"largest relative difference {worst:.1e}")


if __name__ == "__main__":
    main(sys.argv[1:])
