#!/usr/bin/python3
"""Writes the command-line benchmark's input: long-format daily prices
(date,symbol,close), every symbol on every date, random walks with a fixed
seed, so that every run measures the same bytes.

usage: make_long_csv.py OUT.csv [ROWS] [SYMBOLS]   (default 10000000 2000)

About 22 bytes a row: 10^7 rows are 222 MB, written in about 15 s; 10^8
rows 2.1 GB, in about 2 minutes (bench/duckdb_bench.sh writes that one
only when PAVIK_BENCH_ROWS asks for it). A longer file starts with the
rows of a shorter one of the same symbols.
"""
import datetime
import random
import sys


def main():
    out = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 10_000_000
    symbols = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    rng = random.Random(20241220)
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    names = []
    seen = set()
    while len(names) < symbols:
        name = "".join(rng.choice(letters) for _ in range(rng.randint(2, 5)))
        if name not in seen:
            seen.add(name)
            names.append(name)
    prices = [rng.uniform(5.0, 500.0) for _ in names]
    day = datetime.date(1990, 1, 1)
    written = 0
    with open(out + ".part", "w", buffering=1 << 20) as f:
        f.write("date,symbol,close\n")
        while written < rows:
            while day.weekday() >= 5:
                day += datetime.timedelta(days=1)
            date = day.isoformat()
            lines = []
            for i, name in enumerate(names):
                if written == rows:
                    break
                p = prices[i] * (1.0 + rng.gauss(0.0, 0.02))
                prices[i] = p = min(max(p, 0.5), 5000.0)
                lines.append(f"{date},{name},{p:.2f}\n")
                written += 1
            f.writelines(lines)
            day += datetime.timedelta(days=1)
    import os
    os.replace(out + ".part", out)


if __name__ == "__main__":
    main()
