#!/usr/bin/python3
"""Checks that other tools' touch levels agree with pavik's.

    agree.py [--all] [--tolerance T] PAVIK.csv PEER.csv...     (T: 1.2e-7)

Without --all the files are screeners: one row per symbol (date, symbol,
close, upper, lower, upper-pct, lower-pct), in any order, matched by
symbol. With --all they hold every row (date, symbol, close, upper, lower),
in any order, matched by symbol and date; pavik's file is read once for all
the peers' (with pandas: a file of 10^8 rows takes a minute or two and
a few GB of memory).

The peers compute S and Q in double arithmetic in their own order where
pavik keeps PavikII's running sums, and both round the levels to 32-bit
floats: so they agree to a relative tolerance, not bit for bit. Every value
is read as the 32-bit float it was written as (the shortest text of a
float reads back as that float; a peer's doubles are rounded to floats
here), and a cell agrees when both are empty (no level) or
|p - d| <= T * max(|p|, |d|): the default, 1.2e-7, is just over one step of
a float (2^-23), the most that two roundings of nearly equal doubles can
differ by. Percentages near 0 may
instead differ by T * 100 of a percentage point: they are differences of
the levels from the close. Prints one line per peer with the largest
relative difference of the levels; exits 1 and names the first cells that
disagree otherwise.
"""
import argparse
import csv
import sys

import numpy as np
import pandas as pd

SCREENER_COLUMNS = ("upper", "lower", "upper-pct", "lower-pct")
LEVELS = ("upper", "lower")


def as_float(text):
    """The 32-bit float a cell's text stands for, as a double."""
    return float(np.float32(float(text)))


def relative(p, d):
    scale = max(abs(p), abs(d))
    return abs(p - d) / scale if scale else 0.0


# --- screeners: a few thousand rows, plain Python ---------------------------

def read_screener(path):
    with open(path, newline="") as f:
        rows = {row["symbol"]: row for row in csv.DictReader(f)}
    if not rows:
        raise SystemExit(f"agree.py: {path}: no rows")
    missing = [c for c in ("symbol",) + SCREENER_COLUMNS if c not in next(iter(rows.values()))]
    if missing:
        raise SystemExit(f"agree.py: {path}: no column {', '.join(missing)}")
    return rows


def cell_disagreement(column, p_text, d_text, tolerance):
    """None when the cells agree, else why not."""
    if not p_text or not d_text:
        return None if p_text == d_text else f"{column}: '{p_text}' against '{d_text}'"
    p, d = as_float(p_text), as_float(d_text)
    if relative(p, d) <= tolerance:
        return None
    if column.endswith("-pct") and abs(p - d) <= tolerance * 100:
        return None
    return f"{column}: {p_text} against {d_text}"


def check_screener(pavik, path, tolerance):
    """(summary, problems) of one peer's screener against pavik's."""
    peer = read_screener(path)
    if pavik.keys() != peer.keys():
        differ = sorted(pavik.keys() ^ peer.keys())[:5]
        return None, [f"the symbols differ, e.g. {differ}"]
    worst, levels, problems = 0.0, 0, []
    for symbol, p in pavik.items():
        d = peer[symbol]
        for column in SCREENER_COLUMNS:
            why = cell_disagreement(column, p[column], d[column], tolerance)
            if why:
                problems.append(f"{symbol} {why}")
        for column in LEVELS:
            if p[column] and d[column]:
                levels += 1
                worst = max(worst, relative(as_float(p[column]), as_float(d[column])))
    return (f"{len(pavik)} symbols, {levels} levels; largest relative difference "
            f"{worst:.2e}"), problems


# --- every row: millions of rows, numpy -------------------------------------

def read_rows(path, dates=None, symbols=None):
    """The rows' keys (symbol and date, as codes into pavik's dates and
    symbols) and their levels; -1 marks a key pavik's file does not have."""
    frame = pd.read_csv(path, usecols=["date", "symbol", *LEVELS], engine="c",
                        dtype={"date": "category", "symbol": "category",
                               "upper": "float64", "lower": "float64"})
    if frame.empty:
        raise SystemExit(f"agree.py: {path}: no rows")
    if dates is not None:
        frame["date"] = frame["date"].cat.set_categories(dates)
        frame["symbol"] = frame["symbol"].cat.set_categories(symbols)
    date = frame["date"].cat.codes.to_numpy().astype(np.int64)
    symbol = frame["symbol"].cat.codes.to_numpy().astype(np.int64)
    n_dates = len(frame["date"].cat.categories)
    key = np.where((date < 0) | (symbol < 0), -1, symbol * n_dates + date)
    levels = {c: frame[c].to_numpy().astype(np.float32).astype(np.float64) for c in LEVELS}
    return (frame["date"].cat.categories, frame["symbol"].cat.categories,
            key, levels)


def by_key(key):
    return np.argsort(key, kind="stable")


def check_rows(pavik, path, tolerance):
    dates, symbols, key, levels, order = pavik
    _, _, peer_key, peer_levels = read_rows(path, dates, symbols)
    if len(peer_key) != len(key):
        return None, [f"{len(peer_key)} rows against pavik's {len(key)}"]
    if (peer_key < 0).any():
        i = int(np.argmax(peer_key < 0))
        return None, [f"row {i + 2} has a symbol or date that pavik's rows have not"]
    peer_order = by_key(peer_key)
    if not np.array_equal(key[order], peer_key[peer_order]):
        return None, ["the rows' symbols and dates differ from pavik's"]
    worst, compared, problems = 0.0, 0, []
    for column in LEVELS:
        p = levels[column][order]
        d = peer_levels[column][peer_order]
        p_empty, d_empty = np.isnan(p), np.isnan(d)
        both = ~p_empty & ~d_empty
        scale = np.maximum(np.abs(p), np.abs(d))
        with np.errstate(invalid="ignore", divide="ignore"):
            rel = np.where(both & (scale > 0), np.abs(p - d) / scale, 0.0)
        bad = (p_empty != d_empty) | (rel > tolerance)
        for i in np.flatnonzero(bad)[:5]:
            k = key[order][i]
            where = f"{symbols[k // len(dates)]} {dates[k % len(dates)]}"
            problems.append(f"{where} {column}: {np.float32(p[i])!s} against {np.float32(d[i])!s}")
        if bad.any():
            problems.append(f"{column}: {int(bad.sum())} rows in all")
        compared += int(both.sum())
        worst = max(worst, float(rel.max(initial=0.0)))
    return (f"{len(key)} rows, {compared} levels; largest relative difference "
            f"{worst:.2e}"), problems


def main(argv):
    parser = argparse.ArgumentParser(prog="agree.py", description=__doc__.split("\n")[0])
    parser.add_argument("--all", action="store_true", help="every row, not a screener")
    parser.add_argument("--tolerance", type=float, default=1.2e-7)
    parser.add_argument("pavik")
    parser.add_argument("peers", nargs="+")
    args = parser.parse_args(argv)
    if args.all:
        dates, symbols, key, levels = read_rows(args.pavik)
        order = by_key(key)
        if (np.diff(key[order]) == 0).any():
            raise SystemExit(f"agree.py: {args.pavik}: a symbol has two rows of one "
                             "date, which cannot be matched")
        pavik = (dates, symbols, key, levels, order)
        check = check_rows
    else:
        pavik = read_screener(args.pavik)
        check = check_screener
    failed = False
    for path in args.peers:
        summary, problems = check(pavik, path, args.tolerance)
        if problems:
            failed = True
            print(f"agree.py: {path}: disagrees with {args.pavik} beyond {args.tolerance:g}:",
                  *problems[:12], sep="\n  ", file=sys.stderr)
        else:
            print(f"{path}: {summary}, within {args.tolerance:g}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main(sys.argv[1:])
