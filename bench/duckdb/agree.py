#!/usr/bin/python3
"""Checks that other tools' touch levels agree with pavik's.

    agree.py [--all] [--tolerance T] PAVIK.csv PEER.csv...     (T: 1.2e-7)

Without --all the files are screeners: one row per symbol (date, symbol,
close, upper, lower, upper-pct, lower-pct), in any order, matched by
symbol. With --all they hold every row (date, symbol, close, upper, lower),
in any order, matched by symbol and date; pavik's file is read once for all
the peers' (with pandas, in chunks: a file of 10^8 rows takes a minute or
two and a few GB of memory).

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

CHUNK_ROWS = 2_000_000


class Codes:
    """Numbers for texts (dates or symbols), in the order first seen."""

    def __init__(self):
        self.index = pd.Index([], dtype=object)

    def of(self, column, grow):
        """The codes of a categorical column's cells: -1 for an empty cell
        and, unless `grow`, for a text not seen before."""
        texts = column.cat.categories
        where = self.index.get_indexer(texts)
        if grow and (where < 0).any():
            self.index = self.index.append(texts[where < 0])
            where = self.index.get_indexer(texts)
        codes = column.cat.codes.to_numpy()
        return np.where(codes < 0, -1, where[codes]).astype(np.int32)


class Rows:
    """An all-rows file sorted by symbol and date: the keys (symbol and date
    as one number) and the levels as floats, in chunks so that a file of
    10^8 rows fits in a few GB."""

    def __init__(self, path, dates, symbols, grow):
        date, symbol, levels = [], [], {c: [] for c in LEVELS}
        for chunk in pd.read_csv(path, usecols=["date", "symbol", *LEVELS], engine="c",
                                 chunksize=CHUNK_ROWS,
                                 dtype={"date": "category", "symbol": "category",
                                        "upper": "float32", "lower": "float32"}):
            date.append(dates.of(chunk["date"], grow))
            symbol.append(symbols.of(chunk["symbol"], grow))
            for c in LEVELS:
                levels[c].append(chunk[c].to_numpy())
        if not date:
            raise SystemExit(f"agree.py: {path}: no rows")
        date, symbol = np.concatenate(date), np.concatenate(symbol)
        self.count = len(date)
        unknown = (date < 0) | (symbol < 0)
        # The first row whose symbol or date pavik's file has not (or is empty).
        self.unknown = int(np.argmax(unknown)) if unknown.any() else None
        n_dates = len(dates.index)
        wide = np.int64 if len(symbols.index) * n_dates >= 2**31 else np.int32
        key = symbol.astype(wide) * n_dates + date
        del date, symbol
        order = np.argsort(key, kind="stable")
        self.key = key[order]
        del key
        self.levels = {c: np.concatenate(levels[c])[order] for c in LEVELS}


def check_rows(pavik, path, tolerance):
    rows, dates, symbols = pavik
    peer = Rows(path, dates, symbols, grow=False)
    if peer.count != rows.count:
        return None, [f"{peer.count} rows against pavik's {rows.count}"]
    if peer.unknown is not None:
        return None, [f"row {peer.unknown + 2} has a symbol or date that pavik's rows have not"]
    if not np.array_equal(rows.key, peer.key):
        return None, ["the rows' symbols and dates differ from pavik's"]
    worst, compared, bad_rows, problems = 0.0, 0, dict.fromkeys(LEVELS, 0), []
    n_dates = len(dates.index)
    for start in range(0, rows.count, CHUNK_ROWS):  # slices bound the temporaries
        part = slice(start, start + CHUNK_ROWS)
        for column in LEVELS:
            p = rows.levels[column][part].astype(np.float64)
            d = peer.levels[column][part].astype(np.float64)
            p_empty, d_empty = np.isnan(p), np.isnan(d)
            both = ~p_empty & ~d_empty
            scale = np.maximum(np.abs(p), np.abs(d))
            with np.errstate(invalid="ignore", divide="ignore"):
                rel = np.where(both & (scale > 0), np.abs(p - d) / scale, 0.0)
            bad = (p_empty != d_empty) | (rel > tolerance)
            for i in np.flatnonzero(bad)[:5 - min(5, len(problems))]:
                k = int(rows.key[start + i])
                where = f"{symbols.index[k // n_dates]} {dates.index[k % n_dates]}"
                problems.append(f"{where} {column}: {np.float32(p[i])!s} against "
                                f"{np.float32(d[i])!s}")
            bad_rows[column] += int(bad.sum())
            compared += int(both.sum())
            worst = max(worst, float(rel.max(initial=0.0)))
    problems += [f"{c}: {n} rows in all" for c, n in bad_rows.items() if n]
    return (f"{rows.count} rows, {compared} levels; largest relative difference "
            f"{worst:.2e}"), problems


def main(argv):
    parser = argparse.ArgumentParser(prog="agree.py", description=__doc__.split("\n")[0])
    parser.add_argument("--all", action="store_true", help="every row, not a screener")
    parser.add_argument("--tolerance", type=float, default=1.2e-7)
    parser.add_argument("pavik")
    parser.add_argument("peers", nargs="+")
    args = parser.parse_args(argv)
    if args.all:
        dates, symbols = Codes(), Codes()
        rows = Rows(args.pavik, dates, symbols, grow=True)
        if rows.unknown is not None:
            raise SystemExit(f"agree.py: {args.pavik}: row {rows.unknown + 2} has no "
                             "symbol or no date")
        if (np.diff(rows.key) == 0).any():
            raise SystemExit(f"agree.py: {args.pavik}: a symbol has two rows of one "
                             "date, which cannot be matched")
        pavik = (rows, dates, symbols)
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
