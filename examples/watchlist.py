"""Tomorrow's band-touch levels for each symbol of a watchlist, with the
Python package: the price at which the next close would touch the upper or
the lower Bollinger band (period 20, 2 deviations), and the percent change
from the last close to each.

    python examples/watchlist.py [PRICES.csv]

The CSV is in long format: date, symbol, close (examples/watchlist.csv by
default).
"""

import sys
from pathlib import Path

import pandas as pd

import pavik

path = sys.argv[1] if len(sys.argv) > 1 else Path(__file__).with_name("watchlist.csv")
prices = pd.read_csv(path)
tomorrow = pavik.screen(prices, by="symbol", period=20, deviations=2.0)
print(tomorrow.to_string(index=False))
