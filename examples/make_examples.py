#!/usr/bin/env python3
"""Writes the example price files: random walks with a fixed seed.

prices.csv     one made-up stock, business days 2022-01-03 to 2024-12-31:
               date, open, high, low, close, volume
watchlist.csv  four made-up symbols over 80 business days, long format:
               date, symbol, close

Daily log returns are normal with a small drift and a volatility that
changes slowly, so the bands widen and narrow as real ones do.
Run from anywhere: python3 examples/make_examples.py
"""
import datetime
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))


def business_days(start, end):
    day = start
    while day <= end:
        if day.weekday() < 5:
            yield day
        day += datetime.timedelta(days=1)


def walk(rng, start, days, drift=0.0003, vol=0.015):
    price, sigma = start, vol
    for _ in range(days):
        sigma = min(max(sigma * math.exp(rng.gauss(0, 0.08)), vol / 3), vol * 3)
        price *= math.exp(rng.gauss(drift, sigma))
        yield price, sigma


def main():
    rng = random.Random(20261214)
    days = list(business_days(datetime.date(2022, 1, 3), datetime.date(2024, 12, 31)))
    with open(os.path.join(HERE, "prices.csv"), "w", newline="") as f:
        f.write("date,open,high,low,close,volume\n")
        previous = 84.0
        for day, (close, sigma) in zip(days, walk(rng, previous, len(days))):
            open_ = previous * math.exp(rng.gauss(0, sigma / 3))
            high = max(open_, close) * math.exp(abs(rng.gauss(0, sigma / 2)))
            low = min(open_, close) * math.exp(-abs(rng.gauss(0, sigma / 2)))
            volume = int(1_000_000 * math.exp(rng.gauss(0, 0.4)))
            f.write(f"{day},{open_:.2f},{high:.2f},{low:.2f},{close:.2f},{volume}\n")
            previous = close

    symbols = {"ACME": 42.0, "GLOBEX": 118.0, "INITECH": 9.5, "UMBRELLA": 260.0}
    days = list(business_days(datetime.date(2024, 9, 2), datetime.date(2024, 12, 20)))[:80]
    series = {s: [p for p, _ in walk(rng, start, len(days))] for s, start in symbols.items()}
    with open(os.path.join(HERE, "watchlist.csv"), "w", newline="") as f:
        f.write("date,symbol,close\n")
        for i, day in enumerate(days):
            for s in symbols:
                f.write(f"{day},{s},{series[s][i]:.2f}\n")


if __name__ == "__main__":
    main()
