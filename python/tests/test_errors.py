"""Bad input: a Python exception with a message that says what is wrong,
never a crash or a silent marker."""

from __future__ import annotations

import subprocess
import sys
import warnings

import numpy as np
import pandas as pd
import pytest

import pavik

SERIES = np.linspace(10.0, 20.0, 50, dtype=np.float32)
FRAME = pd.DataFrame(
    {
        "date": np.repeat(np.arange(25), 2),
        "symbol": ["A", "B"] * 25,
        "close": SERIES,
        "name": ["x"] * 50,
    }
)
OUT = np.empty(50, dtype=np.float32)

CASES = [
    # band_touch
    ("period 1", lambda: pavik.band_touch(SERIES, period=1), ValueError, "period must be at least 2, got 1"),
    ("period 0", lambda: pavik.band_touch(SERIES, 0), ValueError, "at least 2"),
    ("period negative", lambda: pavik.band_touch(SERIES, -20), ValueError, "at least 2"),
    ("period beyond int32", lambda: pavik.band_touch(SERIES, 2**31), ValueError, "at most 2147483647"),
    ("period float", lambda: pavik.band_touch(SERIES, 20.0), TypeError, "period must be an integer, got 20.0"),
    ("period text", lambda: pavik.band_touch(SERIES, "20"), TypeError, "period must be an integer"),
    ("unknown mode", lambda: pavik.band_touch(SERIES, mode="uper"), ValueError, r"unknown mode 'uper' \(modes: upper, lower, upper-pct"),
    ("mode 0", lambda: pavik.band_touch(SERIES, mode=0), ValueError, "unknown mode 0"),
    ("mode 12", lambda: pavik.band_touch(SERIES, mode=12), ValueError, "unknown mode 12"),
    ("mode float", lambda: pavik.band_touch(SERIES, mode=1.0), ValueError, "unknown mode 1.0"),
    ("mode True", lambda: pavik.band_touch(SERIES, mode=True), ValueError, "unknown mode True"),
    ("2-D array", lambda: pavik.band_touch(np.ones((10, 2))), ValueError, r"series must be 1-D, got a 2-D array of shape \(10, 2\)"),
    ("scalar", lambda: pavik.band_touch(3.0), ValueError, "series must be 1-D, got a 0-D"),
    ("DataFrame", lambda: pavik.band_touch(FRAME[["close"]]), ValueError, "must be 1-D"),
    ("ragged", lambda: pavik.band_touch([[1.0], [1.0, 2.0]]), ValueError, ""),
    ("strings", lambda: pavik.band_touch(["1.5", "2.5"]), TypeError, "series must hold numbers, got dtype <U3"),
    ("text in objects", lambda: pavik.band_touch(np.array([1.0, "x"], dtype=object)), TypeError, r"series: 'x' is not a number \(position 1\)"),
    ("dates", lambda: pavik.band_touch(pd.date_range("2024-01-01", periods=5).values), TypeError, "datetime64"),
    ("complex", lambda: pavik.band_touch(np.ones(5, complex)), TypeError, "complex128"),
    ("booleans", lambda: pavik.band_touch(np.ones(5, bool)), TypeError, "got dtype bool"),
    ("deviations NaN", lambda: pavik.band_touch(SERIES, 20, float("nan")), ValueError, "deviations must be a finite 32-bit float"),
    ("deviations inf", lambda: pavik.band_touch(SERIES, 20, float("inf")), ValueError, "finite 32-bit float"),
    ("deviations beyond float32", lambda: pavik.band_touch(SERIES, 20, 3.5e38), ValueError, "finite 32-bit float"),
    ("deviations text", lambda: pavik.band_touch(SERIES, 20, "2"), TypeError, "deviations must be a number, got '2'"),
    ("out float64", lambda: pavik.band_touch(SERIES, out=np.empty(50)), TypeError, "out must be a C-contiguous numpy array of float32, got ndarray of float64"),
    ("out list", lambda: pavik.band_touch(SERIES, out=[0.0] * 50), TypeError, "got list"),
    ("out strided", lambda: pavik.band_touch(SERIES, out=np.empty(100, np.float32)[::2]), TypeError, "C-contiguous"),
    ("out length", lambda: pavik.band_touch(SERIES, out=np.empty(49, np.float32)), ValueError, "out must be 1-D with 50 entries"),
    ("out read-only", lambda: pavik.band_touch(SERIES, out=np.frombuffer(bytes(200), np.float32)), ValueError, "out is read-only"),
    ("out unaligned", lambda: pavik.band_touch(SERIES, out=np.frombuffer(memoryview(bytearray(201))[1:], np.float32)), ValueError, "out must be aligned"),
    ("out is the series", lambda: pavik.band_touch(SERIES, out=SERIES), ValueError, "out must not share memory with series"),
    ("out overlaps the series", lambda: (lambda b: pavik.band_touch(b[:50], out=b[10:60]))(np.ones(60, np.float32)), ValueError, "share memory"),
    # levels and screen
    ("no column", lambda: pavik.levels(FRAME, "price"), ValueError, r"no value column 'price' in the frame \(columns: 'date', 'symbol', 'close', 'name'\)"),
    ("no by column", lambda: pavik.levels(FRAME, by="ticker"), ValueError, r"no by column 'ticker' in the frame \(columns: 'date', 'symbol', 'close', 'name'\)"),
    ("screen without by column", lambda: pavik.screen(FRAME[["date", "close"]]), ValueError, "no by column 'symbol'"),
    ("text column", lambda: pavik.levels(FRAME, "name"), TypeError, r"column 'name': 'x' is not a number \(position 0\)"),
    ("number text, then not", lambda: pavik.levels(FRAME.assign(close=["1", " 2.5", "+3", "x"] + ["1"] * 46)), TypeError, r"column 'close': 'x' is not a number \(position 3\)"),
    ("date column", lambda: pavik.levels(FRAME.assign(d=pd.Timestamp("2024-01-01")), "d"), TypeError, "column 'd' must hold numbers"),
    ("levels of a Series", lambda: pavik.levels(FRAME["close"]), TypeError, r"levels takes a pandas DataFrame, got Series \(for one series use pavik.band_touch\)"),
    ("screen of a list", lambda: pavik.screen([1, 2]), TypeError, "screen takes a pandas DataFrame, got list"),
    ("levels period", lambda: pavik.levels(FRAME, period=1), ValueError, "period must be at least 2"),
    ("levels unknown mode", lambda: pavik.levels(FRAME, modes=("upper", "median")), ValueError, "unknown mode 'median'"),
    ("mode twice", lambda: pavik.levels(FRAME, modes=("upper", 1)), ValueError, "mode 'upper' is given twice"),
    ("classic band twice", lambda: pavik.band_touch(SERIES, mode=["middle", "upper", 101]), ValueError, "mode 'middle' is given twice"),
    ("no modes", lambda: pavik.screen(FRAME, modes=()), ValueError, "no modes given"),
    ("duplicate column", lambda: pavik.levels(pd.concat([FRAME, FRAME["close"]], axis=1)), ValueError, "value column 'close' is there more than once: column 3 and column 5"),
    ("two cases of a name", lambda: pavik.screen(FRAME.rename(columns={"date": "SYMBOL"}), by="Symbol"), ValueError, r"by column 'Symbol' is ambiguous: 'SYMBOL' \(column 1\) and 'symbol' \(column 2\)"),
    # Stream
    ("stream period", lambda: pavik.Stream(period=1), ValueError, "period must be at least 2"),
    ("stream mode", lambda: pavik.Stream(modes="up"), ValueError, "unknown mode 'up'"),
    ("stream push text", lambda: pavik.Stream().push("1.5"), TypeError, "push takes a number, got a non-numeric value '1.5'"),
    ("stream extend 2-D", lambda: pavik.Stream().extend(np.ones((3, 3))), ValueError, "entries must be 1-D"),
    ("stream extend text", lambda: pavik.Stream().extend(["a"]), TypeError, "entries must hold numbers"),
]


WIDE = pd.DataFrame(np.zeros((2, 25)), columns=[f"c{i}" for i in range(25)])
HUGE_TEXT = "x" * 1_000_000

# Hostile values: messages show them cut, never whole.
CASES += [
    ("many columns", lambda: pavik.levels(WIDE, "close"), ValueError, r"\(columns: 'c0', 'c1', .*, 'c9' and 15 more\)$"),
    ("huge label", lambda: pavik.levels(FRAME, HUGE_TEXT), ValueError, r"^no value column 'x{50,60}… in the frame"),
    ("huge column names", lambda: pavik.levels(pd.DataFrame({HUGE_TEXT: [1.0]})), ValueError, r"columns: 'x{30,40}…\)$"),
    ("huge mode", lambda: pavik.band_touch(SERIES, mode="1" * 5000), ValueError, r"^unknown mode '1{50,60}… \(modes:"),
    ("unicode digit mode", lambda: pavik.band_touch(SERIES, mode="²"), ValueError, "unknown mode"),
    ("huge period", lambda: pavik.band_touch(SERIES, 10**5000), ValueError, r"at most 2147483647, got an integer of 16610 bits$"),
    ("huge text deviations", lambda: pavik.band_touch(SERIES, 20, HUGE_TEXT), TypeError, r"^deviations must be a number, got 'x{50,60}…$"),
    ("huge text entry", lambda: pavik.band_touch(np.array([1.0, HUGE_TEXT], dtype=object)), TypeError, r"series: 'x{50,60}… is not a number \(position 1\)$"),
    ("huge text pushed", lambda: pavik.Stream().push(HUGE_TEXT), TypeError, r"non-numeric value 'x{50,60}…$"),
]


@pytest.mark.parametrize("call, error, message", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_bad_input_raises_a_clear_error(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_dask_checks_its_arguments_before_computing():
    dd = pytest.importorskip("dask.dataframe")
    import pavik.dask

    ddf = dd.from_pandas(FRAME, npartitions=2)
    with pytest.raises(ValueError, match=r"no value column 'price'.*columns: 'date'"):
        pavik.dask.levels(ddf, "price", by="symbol")
    with pytest.raises(ValueError, match="no by column 'ticker'"):
        pavik.dask.screen(ddf, by="ticker")
    with pytest.raises(ValueError, match="period must be at least 2"):
        pavik.dask.levels(ddf, by="symbol", period=1)
    with pytest.raises(TypeError, match="takes a dask DataFrame, got DataFrame"):
        pavik.dask.levels(FRAME, by="symbol")


def test_numbers_far_beyond_float32_are_read_without_their_digits():
    # The exact value of Decimal("1e999999999") is a billion-digit integer;
    # its float32 is known from its exponent. The bound only catches a hang.
    script = (
        "from decimal import Decimal; import pavik\n"
        "s = pavik.band_touch([Decimal('1e999999999'), Decimal('-1e-999999999'), 2.0], 2, 1.0, 'sum', raw=True)\n"
        "print(list(s))\n"
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=10)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "[inf, 0.0, 2.0]"


NEVER_SOLVABLE = "no position can have a level: k\u00b2 (4) \u2265 N \u2212 1 (3); the smallest period that has levels is 6"


@pytest.mark.parametrize(
    "call",
    [
        lambda s, f: pavik.band_touch(s, period=4),
        lambda s, f: pavik.levels(f, period=4),
        lambda s, f: pavik.screen(f.assign(symbol="A"), period=4),
        lambda s, f: pavik.Stream(period=4),
        lambda s, f: pavik.band_touch(s, 4, 2.0, ["middle", "lower-pct"]),
        lambda s, f: pavik.screen(f.assign(symbol="A"), period=4, modes=("band-upper", 2)),
    ],
    ids=["band_touch", "levels", "screen", "Stream", "band_touch with a classic band", "screen with a classic band"],
)
def test_a_period_without_levels_warns_once_at_the_callers_line(call):
    series = np.linspace(10.0, 20.0, 50, dtype=np.float32)
    frame = pd.DataFrame({"close": series})
    with pytest.warns(UserWarning) as caught:
        call(series, frame)
    assert [str(w.message) for w in caught] == [NEVER_SOLVABLE]
    assert caught[0].filename == __file__
    # A period that has levels: no warning, and levels indeed.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert np.isfinite(pavik.band_touch(series, period=6)).any()


OTHER_MODES = ("middle", "band-upper", "band-lower", "percent-b", "solvable", "discriminant", "a", "b", "c", "sum", "sum-squares")


@pytest.mark.parametrize(
    "call",
    [
        lambda s, f: pavik.band_touch(s, 4, 2.0, "middle"),
        lambda s, f: pavik.band_touch(s, 4, 2.0, OTHER_MODES),
        lambda s, f: pavik.levels(f, period=4, modes=OTHER_MODES),
        lambda s, f: pavik.screen(f.assign(symbol="A"), period=4, modes=("percent-b", "solvable")),
        lambda s, f: pavik.Stream(period=4, modes=OTHER_MODES),
    ],
    ids=["band_touch middle", "band_touch", "levels", "screen", "Stream"],
)
def test_no_warning_where_no_mode_asked_for_gives_levels(call):
    # The classic bands, the flag, the discriminant, the coefficients and the
    # sums have their values whatever the period.
    series = np.linspace(10.0, 20.0, 50, dtype=np.float32)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        call(series, pd.DataFrame({"close": series}))
