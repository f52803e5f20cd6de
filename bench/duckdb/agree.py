#!/usr/bin/python3
"""Checks that other tools' touch levels agree with pavik's.

    agree.py [--all] [--tolerance T] PAVIK.csv PEER.csv...     (T: 1.2e-7)

Without --all the files are screeners: one row per symbol (date, symbol,
close, upper, lower, upper-pct, lower-pct), in any order, matched by
symbol. With --all they hold every row (date, symbol, close, upper, lower),
in any order, matched by symbol and date; pavik's file is read once for all
the peers' (with pandas, in chunks: a file of 10^8 rows takes about one
and a half minutes, and pavik's and a peer's together about 6 GB of memory).

The peers compute S and Q in double arithmetic in their own order where
pavik keeps PavikII's running sums, and both round the levels to 32-bit
floats: so they agree to a relative tolerance, not bit for bit. Every value
is read as the 32-bit float it was written as (the shortest text of a
float reads back as that float; a peer's doubles are rounded to floats
here), and a level agrees when |p - d| <= T * max(|p|, |d|): the default,
1.2e-7, is just over one step of a float (2^-23), the most that two
roundings of nearly equal doubles can differ by. Percentages near 0 may
instead differ by T * 100 of a percentage point: they are differences of
the levels from the close.

Prints one line per peer: the values compared and the largest relative
difference of a level, and where some differ by more than T, how many and
where the largest is. Exits 1 when a peer computes something else: its file
is not the same table (other symbols or rows, or a level where the other
has none; the first cells are named), more than half its values differ by
more than T, or one by more than a hundredth (a wrong window or deviation
does that, no rounding does). Else it exits 2 when some values differ by
more than T (a peer whose sums drift over long series: the same levels,
less exact), else 0.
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


class Tally:
    """The values of one peer's file compared so far (levels, and in a
    screener percentages): how many, how many differ by more than the
    tolerance, and the largest relative difference of a level and where."""

    def __init__(self, tolerance):
        self.tolerance = tolerance
        self.compared = self.beyond = 0
        self.worst, self.where = 0.0, ""

    def worst_at(self, rel, where):
        if rel > self.worst:
            self.worst, self.where = rel, where

    def computes_otherwise(self):
        return self.beyond > self.compared / 2 or self.worst > 1e-2

    def line(self, path, what):
        head = f"{path}: {what}, {self.compared} values"
        if not self.beyond:
            return (f"{head}; largest relative difference {self.worst:.2e}, "
                    f"within {self.tolerance:g}")
        share = 100 * self.beyond / self.compared
        return (f"{head}; {self.beyond} ({share:.2g} %) differ by more than "
                f"{self.tolerance:g}, the largest by {self.worst:.2e} ({self.where})")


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


def beyond(column, p, d, tolerance):
    """Whether two levels (or percentages) differ by more than the tolerance."""
    if column.endswith("-pct") and abs(p - d) <= tolerance * 100:
        return False
    return relative(p, d) > tolerance


def check_screener(pavik, path, tolerance):
    """(tally, problems) of one peer's screener against pavik's."""
    peer = read_screener(path)
    tally = Tally(tolerance)
    if pavik.keys() != peer.keys():
        differ = sorted(pavik.keys() ^ peer.keys())[:5]
        return tally, [f"the symbols differ, e.g. {differ}"]
    problems = []
    for symbol, p_row in pavik.items():
        for column in SCREENER_COLUMNS:
            p_text, d_text = p_row[column], peer[symbol][column]
            if not p_text or not d_text:
                if p_text != d_text:
                    problems.append(f"{symbol} {column}: '{p_text}' against '{d_text}'")
                continue
            p, d = as_float(p_text), as_float(d_text)
            tally.compared += 1
            tally.beyond += beyond(column, p, d, tolerance)
            if column in LEVELS:  # a percentage near 0 differs more, relatively
                tally.worst_at(relative(p, d), f"{symbol} {column}: {p_text} against {d_text}")
    return tally, problems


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
    """(tally, problems) of one peer's all-rows file against pavik's."""
    rows, dates, symbols = pavik
    peer = Rows(path, dates, symbols, grow=False)
    tally = Tally(tolerance)
    if peer.count != rows.count:
        return tally, [f"{peer.count} rows against pavik's {rows.count}"]
    if peer.unknown is not None:
        return tally, [f"row {peer.unknown + 2} has a symbol or date that pavik's rows have not"]
    if not np.array_equal(rows.key, peer.key):
        return tally, ["the rows' symbols and dates differ from pavik's"]
    n_dates = len(dates.index)

    def where(i, column, p, d):
        k = int(rows.key[i])
        return (f"{symbols.index[k // n_dates]} {dates.index[k % n_dates]} {column}: "
                f"{np.float32(p)!s} against {np.float32(d)!s}")

    problems, mismatched = [], 0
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
            one_empty = np.flatnonzero(p_empty != d_empty)
            mismatched += len(one_empty)
            for i in one_empty[:max(0, 5 - len(problems))]:
                problems.append(where(start + i, column, p[i], d[i]))
            tally.compared += int(both.sum())
            tally.beyond += int((rel > tolerance).sum())
            i = int(np.argmax(rel))
            tally.worst_at(float(rel[i]), where(start + i, column, p[i], d[i]))
    if mismatched:
        problems.append(f"{mismatched} levels in all where one side has none")
    return tally, problems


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
    what = f"{pavik[0].count} rows" if args.all else f"{len(pavik)} symbols"
    status = 0
    for path in args.peers:
        tally, problems = check(pavik, path, args.tolerance)
        if problems:
            status = 1
            print(f"agree.py: {path} is not the table of {args.pavik}:",
                  *problems[:12], sep="\n  ", file=sys.stderr)
            continue
        print(tally.line(path, what))
        if tally.computes_otherwise():
            status = 1
            print(f"agree.py: {path}: not the levels of {args.pavik}: more than half "
                  "differ or one by more than a hundredth", file=sys.stderr)
        elif tally.beyond and status == 0:
            status = 2
    sys.exit(status)


if __name__ == "__main__":
    main(sys.argv[1:])
