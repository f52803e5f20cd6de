"""Timings of the Python package against its references (not a test).

  python_bench.py arrays LIBRARY   band_touch at 10, 10^3, 10^6 and 10^7
                                   entries against PavikII called through
                                   ctypes (LIBRARY: libPavikII.so) and a
                                   pandas rolling mean/std band
  python_bench.py frame pavik|pavik-in-place|screen|pandas [ROWS SYMBOLS]
                                   levels(by="symbol") on a long frame
                                   (default 10^7 rows, 2000 symbols), the
                                   same with copy=False, screen(by="symbol"),
                                   or pandas' rolling band on the same frame
                                   (groupby, rolling mean and std); run each
                                   in its own process to see its peak memory
                                   (/usr/bin/time -v)
  python_bench.py steps [ROWS SYMBOLS]
                                   levels(by="symbol")'s time by step, with
                                   pandas.factorize for comparison
  python_bench.py modes [ROWS...]  levels with 4 modes against 1 mode, one
                                   series and 2000 symbols, at 10^6 and
                                   10^7 rows (or ROWS): whole calls and the
                                   engine's call alone

Prices are a random walk of float32 values with a fixed seed; period 20,
deviations 2. Each figure is the median of several timed rounds.
"""

from __future__ import annotations

import ctypes
import statistics
import sys
import time
from typing import Callable

import numpy as np
import pandas as pd

import pavik

PERIOD = 20
K = 2.0


def interleaved_medians(runs: dict, calls: int, samples: int) -> dict:
    """Per call, the median over `samples` rounds of the time of `calls`
    calls of each run; the runs take turns in every round, so that a
    machine's changing load reaches them alike."""
    times = {name: [] for name in runs}
    for _ in range(samples):
        for name, run in runs.items():
            start = time.perf_counter()
            for _ in range(calls):
                run()
            times[name].append((time.perf_counter() - start) / calls)
    return {name: statistics.median(t) for name, t in times.items()}


def prices(n: int, seed: int = 1) -> np.ndarray:
    rng = np.random.default_rng(seed)
    return (100.0 * np.exp(np.cumsum(rng.normal(0.0, 0.01, n)))).astype(np.float32)


def load_pavikii(path: str):
    lib = ctypes.CDLL(path)
    f = lib.PavikII
    f.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.c_float, ctypes.c_int32, ctypes.c_int32, ctypes.c_void_p]
    f.restype = ctypes.c_int32
    return f


def pandas_band(series: pd.Series):
    rolling = series.rolling(PERIOD)
    mean, sd = rolling.mean(), rolling.std(ddof=0)
    return mean + K * sd, mean - K * sd


def arrays(library: str) -> None:
    c_call = load_pavikii(library)
    print("mode 1 (upper); ns per entry, at 10 entries us per call; medians of 9 rounds;")
    print("ratios to the C call in the same rounds")
    print(f"{'entries':>9} | {'C via ctypes':>12} | {'band_touch':>16} | {'raw=True':>16} | "
          f"{'raw=True, out=':>16} | {'pandas band':>11} | {'pandas/band_touch':>17}")
    for n, calls in [(10, 20000), (1000, 5000), (10**6, 20), (10**7, 2)]:
        x = prices(n)
        out = np.empty_like(x)
        xp, op = x.ctypes.data, out.ctypes.data
        s = pd.Series(x)
        t = interleaved_medians(
            {
                "c": lambda: c_call(xp, PERIOD, K, 1, n, op),
                "py": lambda: pavik.band_touch(x, PERIOD, K),
                "raw": lambda: pavik.band_touch(x, PERIOD, K, raw=True),
                "out": lambda: pavik.band_touch(x, PERIOD, K, raw=True, out=out),
            },
            calls,
            9,
        )
        t_pd = interleaved_medians({"pd": lambda: pandas_band(s)}, max(1, calls // 20), 3)["pd"]
        scale, unit = (1e6, "us") if n == 10 else (1e9 / n, "ns")
        cells = [f"{t[k] * scale:>6.3g} {unit} ({t[k] / t['c']:.2f})" for k in ("py", "raw", "out")]
        print(f"{n:>9} | {t['c'] * scale:>9.3g} {unit} | " + " | ".join(f"{c:>16}" for c in cells)
              + f" | {t_pd * scale:>8.3g} {unit} | {t_pd / t['py']:>17.1f}")
        sys.stdout.flush()


def long_frame(rows: int, symbols: int) -> pd.DataFrame:
    """Date-major long format, as price files come: every symbol on every
    day, a string symbol column and float64 closes."""
    days = rows // symbols
    names = np.array([f"SYM{s:04d}" for s in range(symbols)], dtype=object)
    close = np.empty((days, symbols))
    for s in range(symbols):
        close[:, s] = prices(days, seed=s)
    return pd.DataFrame(
        {
            "day": np.repeat(np.arange(days), symbols),
            "symbol": np.tile(names, days),
            "close": close.reshape(-1),
        }
    )


def frame(which: str, rows: int, symbols: int) -> None:
    data = long_frame(rows, symbols)
    if which == "pavik":
        run = lambda: pavik.levels(data, "close", by="symbol", period=PERIOD, deviations=K)
    elif which == "pavik-in-place":
        run = lambda: pavik.levels(data, "close", by="symbol", period=PERIOD, deviations=K, copy=False)
    elif which == "screen":
        run = lambda: pavik.screen(data, "symbol", period=PERIOD, deviations=K, modes=("upper", "lower"))
    elif which == "pandas":

        def run():
            upper, lower = pandas_band(data.groupby("symbol", sort=False)["close"])
            return data.assign(upper=upper.droplevel(0), lower=lower.droplevel(0))

    else:
        raise SystemExit(f"frame: pavik, pavik-in-place, screen or pandas, not {which!r}")
    result = run()  # once untimed: imports, first-touch of memory
    assert list(result.columns[-2:]) == ["upper", "lower"]
    seconds = interleaved_medians({which: run}, 1, 3)[which]
    print(f"{which}: {rows} rows, {symbols} symbols: {seconds:.3f} s "
          f"({seconds * 1e9 / rows:.1f} ns per row)")


def steps(rows: int, symbols: int) -> None:
    """What levels(by="symbol") spends its time on, step by step, each the
    median of 5 rounds; the steps are the package's own calls. copy=False
    runs on a frame of its own, since it adds its columns to it."""
    from pavik import _core
    from pavik._frame import _copied, _with_columns
    from pavik._series import by_keys, frame_dates, key_codes, reading_order

    data = long_frame(rows, symbols)
    in_place = data.copy()
    categorical = data.assign(symbol=data["symbol"].astype("category"))
    values = data["close"].to_numpy(dtype=np.float32)
    keys = by_keys(data, "symbol")
    codes, groups = key_codes(data["symbol"])
    results, _ = _core.band_touch_groups(values, codes, groups, PERIOD, K, [1, 2], False, False)

    def dates_checked():
        dates, _ = frame_dates(data, None, {1, 2})
        assert dates is not None  # the day numbers
        return reading_order(data, keys, codes, groups, dates)

    t = interleaved_medians(
        {
            "levels(by=\"symbol\")": lambda: pavik.levels(data, by="symbol"),
            "levels(by=\"symbol\", copy=False)": lambda: pavik.levels(in_place, by="symbol", copy=False),
            "levels(by=\"symbol\"), symbols categorical": lambda: pavik.levels(categorical, by="symbol"),
            "  the symbols' codes (the extension)": lambda: key_codes(data["symbol"]),
            "  closes to float32": lambda: data["close"].to_numpy(dtype=np.float32),
            "  the dates' keys and order check": dates_checked,
            "  the engine, 2 modes, every row": lambda: _core.band_touch_groups(
                values, codes, groups, PERIOD, K, [1, 2], False, False
            ),
            "  the frame's copy (in huge pages)": lambda: _copied(data),
            "  the result's two columns": lambda: _with_columns(data.copy(deep=False), ("upper", "lower"), results),
            "for comparison: frame.copy()": lambda: data.copy(),
            "for comparison: pandas.factorize(symbols)": lambda: pd.factorize(data["symbol"], sort=False),
            "for comparison: the engine, one series": lambda: _core.band_touch_groups(
                values, None, 1, PERIOD, K, [1, 2], False, False
            ),
        },
        1,
        5,
    )
    print(f"levels by step, {rows} rows, {symbols} symbols; medians of 5 rounds")
    for name, seconds in t.items():
        print(f"{name:<46} {seconds:7.3f} s")


def modes(sizes) -> None:
    from pavik import _core

    four = ("upper", "lower", "upper-pct", "lower-pct")
    print("levels, 4 modes against 1 (upper); ms per call, medians of 5 rounds; "
          "engine: the computing call alone")
    print(f"{'rows':>9} | {'series':>6} | {'1 mode':>8} | {'4 modes':>8} | {'ratio':>5} | "
          f"{'engine 1':>8} | {'engine 4':>8} | {'ratio':>5}")
    for rows in sizes:
        for symbols in (1, 2000):
            data = long_frame(rows, symbols)
            by = "symbol" if symbols > 1 else None
            values = data["close"].to_numpy(dtype=np.float32)
            if by:
                codes, uniques = pd.factorize(data["symbol"], sort=False)
                codes, groups = codes.astype(np.int32), len(uniques)
            else:
                codes, groups = None, 1
            t = interleaved_medians(
                {
                    "1": lambda: pavik.levels(data, by=by, modes="upper"),
                    "4": lambda: pavik.levels(data, by=by, modes=four),
                    "e1": lambda: _core.band_touch_groups(values, codes, groups, PERIOD, K, [1], False, False),
                    "e4": lambda: _core.band_touch_groups(values, codes, groups, PERIOD, K, [1, 2, 3, 4], False, False),
                },
                1,
                5,
            )
            ms = {k: v * 1e3 for k, v in t.items()}
            print(f"{rows:>9} | {symbols:>6} | {ms['1']:>8.1f} | {ms['4']:>8.1f} | {t['4'] / t['1']:>5.2f} | "
                  f"{ms['e1']:>8.1f} | {ms['e4']:>8.1f} | {t['e4'] / t['e1']:>5.2f}")
            sys.stdout.flush()


def main(argv) -> None:
    print(f"pavik {pavik.__version__}, numpy {np.__version__}, pandas {pd.__version__}")
    if len(argv) == 2 and argv[0] == "arrays":
        arrays(argv[1])
    elif argv and argv[0] == "modes":
        modes([int(n) for n in argv[1:]] or [10**6, 10**7])
    elif len(argv) in (1, 3) and argv[0] == "steps":
        rows, symbols = (int(argv[1]), int(argv[2])) if len(argv) == 3 else (10**7, 2000)
        steps(rows, symbols)
    elif len(argv) in (2, 4) and argv[0] == "frame":
        rows, symbols = (int(argv[2]), int(argv[3])) if len(argv) == 4 else (10**7, 2000)
        frame(argv[1], rows, symbols)
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
