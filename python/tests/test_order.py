"""Rows out of date order, and several series read as one: never levels
that look right and are not."""

from __future__ import annotations

import re
import warnings

import numpy as np
import pandas as pd
import pytest

import pavik
from conftest import random_walk, same_bits

PERIOD = 5
DEVIATIONS = 1.5
NEWEST_FIRST = 'the dates run newest-first; reading each series oldest-first (order="file" keeps the frame\'s order)'


def prices(rng, symbols=("ACME", "GLOBEX", "INITECH"), days=30) -> pd.DataFrame:
    """Long format, oldest-first: each day's rows for every symbol, ISO
    dates as text (as read_csv gives them), an index that is not 0..n-1."""
    dates = pd.date_range("2024-03-01", periods=days, freq="D").strftime("%Y-%m-%d")
    frame = pd.DataFrame(
        {
            "date": np.repeat(dates, len(symbols)),
            "symbol": np.tile(symbols, days),
            "close": np.stack([random_walk(rng, days, 50.0 * (i + 1), 0.03) for i in range(len(symbols))], axis=1).ravel(),
        }
    )
    frame.index = np.arange(len(frame)) * 7 + 100
    return frame


def expected_levels(frame: pd.DataFrame, by="symbol", date="date") -> pd.DataFrame:
    """upper and lower per row: band_touch on each series' rows sorted
    oldest-first, put back under each row's own label."""
    out = pd.DataFrame(index=frame.index, columns=["upper", "lower"], dtype=np.float32)
    for _, rows in frame.groupby(by, sort=False):
        rows = rows.sort_values(date, kind="stable")
        for mode in ("upper", "lower"):
            out.loc[rows.index, mode] = pavik.band_touch(rows["close"].to_numpy(), PERIOD, DEVIATIONS, mode)
    return out


def levels_of(frame, **kwargs):
    return pavik.levels(frame, period=PERIOD, deviations=DEVIATIONS, **kwargs)


def messages(caught) -> list:
    return [str(w.message) for w in caught]


# How a newest-first frame can tell its dates: each form, reversed, must
# give every row the levels of the same rows sorted oldest-first.
DATE_FORMS = [
    ("ISO text in the first column", lambda f: f, {"by": "symbol"}),
    ("date= of ISO text, not first", lambda f: f[["symbol", "date", "close"]].rename(columns={"date": "Date"}), {"by": "symbol", "date": "Date"}),
    ("the one column of datetimes", lambda f: f[["symbol", "close"]].assign(when=pd.to_datetime(f["date"])), {"by": "symbol"}),
    ("date= of datetimes", lambda f: f[["symbol", "close"]].assign(day=pd.to_datetime(f["date"])), {"by": "symbol", "date": "day"}),
    ("date= of numbers", lambda f: f[["symbol", "close"]].assign(t=pd.to_datetime(f["date"]).astype("int64") // 10**9), {"by": "symbol", "date": "t"}),
    ("DatetimeIndex", lambda f: f.set_index(pd.DatetimeIndex(f["date"]))[["symbol", "close"]], {"by": "symbol"}),
    ("MultiIndex levels", lambda f: f.assign(date=pd.to_datetime(f["date"])).set_index(["symbol", "date"]), {"by": "symbol"}),
]


@pytest.mark.parametrize("form, kwargs", [c[1:] for c in DATE_FORMS], ids=[c[0] for c in DATE_FORMS])
def test_a_newest_first_frame_is_read_oldest_first_with_a_warning(rng, form, kwargs):
    frame = prices(rng)
    want = expected_levels(frame)
    reversed_frame = form(frame).iloc[::-1]
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        got = levels_of(reversed_frame, **kwargs)
    assert messages(caught) == [NEWEST_FIRST]
    assert caught[0].filename == __file__  # attributed to the caller
    assert len(got) == len(frame) and (got["close"].to_numpy() == frame["close"].to_numpy()[::-1]).all()  # row order kept
    assert same_bits(got[["upper", "lower"]].to_numpy(), want[["upper", "lower"]].to_numpy()[::-1])


def test_screen_of_a_newest_first_frame_gives_each_series_newest_row(rng):
    frame = prices(rng)
    with pytest.warns(UserWarning, match=re.escape(NEWEST_FIRST)):
        got = pavik.screen(frame.iloc[::-1], period=PERIOD, deviations=DEVIATIONS)
    want = pavik.screen(frame, period=PERIOD, deviations=DEVIATIONS)
    assert sorted(got.index) == sorted(want.index)  # the newest row of each symbol
    modes = ["upper", "lower", "upper-pct", "lower-pct"]
    assert same_bits(got.loc[want.index, modes].to_numpy(), want[modes].to_numpy())


def test_an_ordered_frame_is_computed_without_a_word(rng):
    frame = prices(rng)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        got = levels_of(frame, by="symbol")
    assert same_bits(got[["upper", "lower"]].to_numpy(), expected_levels(frame).to_numpy())


def test_a_shuffled_frame_is_refused_with_the_sort_that_fixes_it(rng):
    frame = prices(rng, symbols=tuple(f"S{i:03d}" for i in range(500)), days=25)
    shuffled = frame.sample(frac=1.0, random_state=3)
    with pytest.raises(ValueError) as refused:
        levels_of(shuffled, by="symbol")
    message = str(refused.value)
    assert re.fullmatch(
        r"date '2024-03-\d\d' \(index label \d+\) comes after '2024-03-\d\d' \(index label \d+\) in series 'S\d{3}': "
        r"the rows are not in date order; sort them oldest-first: frame.sort_values\(\['symbol', 'date'\]\)",
        message,
    ), message
    # The rows it names: one series, the later row first in the frame.
    later, earlier = (int(x) for x in re.findall(r"index label (\d+)", message))
    assert shuffled.index.get_loc(later) > shuffled.index.get_loc(earlier)
    assert shuffled.at[later, "date"] < shuffled.at[earlier, "date"]
    assert shuffled.at[later, "symbol"] == shuffled.at[earlier, "symbol"] == re.search(r"series '(S\d+)'", message)[1]
    # Without by it is several series read as one; sorted as told, it is right.
    with pytest.raises(ValueError, match="column 'symbol' holds several series"):
        levels_of(shuffled)
    fixed = levels_of(shuffled.sort_values(["symbol", "date"]), by="symbol")
    assert same_bits(fixed.loc[frame.index, ["upper", "lower"]].to_numpy(), expected_levels(frame).to_numpy())


# One series' dates, with what a level call must say about them.
ORDER_CASES = [
    # dates, error or None, warnings
    (["2024-01-01", "2024-01-02", "2024-01-04", "2024-01-03"], "date '2024-01-03' (row 3) comes after '2024-01-04' (row 2)", []),
    (["2024-01-03", "2024-01-02", "2024-01-04", "2024-01-05"], "date '2024-01-02' (row 1) comes after '2024-01-03' (row 0)", []),
    (["2024-01-01", "2024-01-01", "2024-01-02", "2024-01-02"], None, ["two rows for date '2024-01-01' (row 0 and row 1) (and 1 more)"]),
    (["2024-01-02", "2024-01-02", "2024-01-01", "2024-01-01"], None, ["two rows for date '2024-01-02' (row 0 and row 1) (and 1 more)", NEWEST_FIRST]),
    (["2024-01-01 09:30", "2024-01-01T10:00", "2024-01-01 10:30", "2024-01-02"], None, []),  # times, either separator
    (["2024-01-01"] * 4, None, ["two rows for date '2024-01-01' (row 0 and row 1) (and 2 more)"]),
]


# Two series whose rows alternate (rows 0, 2, 4 are A's): each series'
# dates are checked against its own, never against the row before it.
INTERLEAVED_CASES = [
    # A's dates, B's dates, warnings
    (["01", "02", "03"], ["03", "04", "05"], []),
    (["01", "01", "02"], ["01", "02", "03"], ["two rows for date '2024-01-01' (row 0 and row 2) in series 'A'"]),
    (["01", "02", "03"], ["05", "04", "03"], [NEWEST_FIRST]),
]


@pytest.mark.parametrize("a, b, warned", INTERLEAVED_CASES)
def test_interleaved_series_are_each_checked_on_their_own_dates(a, b, warned):
    dates = [f"2024-01-{d}" for pair in zip(a, b) for d in pair]
    frame = pd.DataFrame({"date": dates, "symbol": ["A", "B"] * 3, "close": [1.0, 9.0, 2.0, 8.0, 4.0, 7.0]})
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        out = pavik.levels(frame, by="symbol", period=2, deviations=0.5, modes="sum")
    assert messages(caught) == warned
    for symbol in ("A", "B"):
        rows = frame[frame["symbol"] == symbol].sort_values("date", kind="stable")
        want = pavik.band_touch(rows["close"].to_numpy(), 2, mode="sum")
        assert same_bits(out.loc[rows.index, "sum"].to_numpy(), want)


@pytest.mark.parametrize("dates, error, warned", ORDER_CASES)
def test_one_series_dates(dates, error, warned):
    frame = pd.DataFrame({"date": dates, "close": [1.0, 2.0, 4.0, 3.0]})
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        if error:
            with pytest.raises(ValueError, match=re.escape(error + ": the rows are not in date order; sort them oldest-first: frame.sort_values('date')")):
                levels_of(frame)
        else:
            levels_of(frame)
    assert messages(caught) == warned
    # order="file" takes the rows as they are, without a word.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        as_given = levels_of(frame, order="file", modes="sum")
    assert same_bits(as_given["sum"].to_numpy(), pavik.band_touch(frame["close"], PERIOD, DEVIATIONS, "sum", order="file").to_numpy())


@pytest.mark.parametrize("dtype", [np.int64, np.uint32])
def test_integer_dates_compare_exactly(dtype):
    """Times as integers, a unit apart: beyond 2**53 (nanoseconds since
    1970) doubles would take four rows for one date."""
    t = 1_700_000_000_000_000_000 if dtype == np.int64 else 2**32 - 8
    frame = pd.DataFrame({"time": np.array([t, t + 1, t + 2, t + 3], dtype=dtype), "close": [1.0, 2.0, 4.0, 3.0]})
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        levels_of(frame)
    swapped = frame.assign(time=np.array([t, t + 2, t + 1, t + 3], dtype=dtype))
    with pytest.raises(ValueError, match=re.escape(f"date '{t + 1}' (row 2) comes after '{t + 2}' (row 1)")):
        levels_of(swapped)


def test_a_series_of_dates_checks_its_index_and_keeps_it():
    index = pd.date_range("2024-01-01", periods=40, freq="D")
    closes = pd.Series(np.linspace(10.0, 30.0, 40) + np.sin(np.arange(40)), index=index)
    oldest_first = pavik.band_touch(closes, PERIOD, DEVIATIONS, "lower")
    assert oldest_first.name == "lower" and oldest_first.index.equals(index) and oldest_first.dtype == np.float32
    with pytest.warns(UserWarning, match=re.escape(NEWEST_FIRST)):
        newest_first = pavik.band_touch(closes.iloc[::-1], PERIOD, DEVIATIONS, "lower")
    assert same_bits(newest_first.sort_index().to_numpy(), oldest_first.to_numpy())
    with pytest.raises(ValueError, match=r"date '2024-01-0\d' \(row \d+\) comes after .*: series.sort_index\(\)$"):
        pavik.band_touch(closes.sample(frac=1.0, random_state=1), PERIOD, DEVIATIONS)
    with pytest.raises(ValueError, match=r'order must be "auto" or "file", got \'sorted\''):
        pavik.band_touch(closes, order="sorted")


LONG = pd.DataFrame(
    {
        "date": ["2024-01-01", "2024-01-01", "2024-01-02", "2024-01-02"],
        "exchange": ["X", "Y", "X", "Y"],
        "Ticker": ["AAPL", "MSFT", "AAPL", "MSFT"],
        "close": [1.0, 2.0, 3.0, 4.0],
    }
)


@pytest.mark.parametrize(
    "frame, message",
    [
        (LONG, "column 'Ticker' holds several series ('AAPL', 'MSFT') while dates repeat; use by=\"Ticker\", or single_series=True to read the frame as one series"),
        (pd.concat([LONG, LONG.assign(Ticker="IBM", date=["2024-01-03", "2024-01-03", "2024-01-04", "2024-01-04"])]).reset_index(drop=True),
         "column 'Ticker' holds several series ('AAPL', 'MSFT', ...) while dates repeat"),
        (LONG.drop(columns="Ticker"), "column 'exchange' holds several series ('X', 'Y') while dates repeat; use by=\"exchange\""),
        (LONG.drop(columns="Ticker").assign(date=pd.to_datetime(LONG["date"])).set_index(["date", "exchange"]), "index level 'exchange' holds several series ('X', 'Y')"),
    ],
)
def test_several_series_read_as_one_are_refused(frame, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        pavik.levels(frame)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        pavik.levels(frame, single_series=True)
    assert all("two rows for date" in m for m in messages(caught))


def test_one_series_with_a_text_column_or_no_dates_is_not_several():
    one_symbol = LONG.assign(Ticker="AAPL", exchange="X", date=["2024-01-01", "2024-01-02", "2024-01-03", "2024-01-04"])
    pavik.levels(one_symbol)  # dates do not repeat
    pavik.levels(LONG.drop(columns="date"))  # no dates: nothing to tell series by
    pavik.levels(LONG.assign(date=["x", "2024-01-01", "x", "2024-01-01"]))  # a first column that starts with no date
    with pytest.raises(ValueError, match="single_series=True reads the frame as one series: give by=None with it"):
        pavik.screen(LONG, by="Ticker", single_series=True)


def test_by_takes_several_columns_and_index_levels(rng):
    frame = prices(rng, days=12)
    frame = pd.concat([frame.assign(exchange="X"), frame.assign(exchange="Y", close=frame["close"] * 2)]).sort_values("date", kind="stable")
    frame.index = np.arange(len(frame))
    got = levels_of(frame, by=["exchange", "symbol"], modes="upper")
    for (exchange, symbol), rows in frame.groupby(["exchange", "symbol"]):
        assert same_bits(got.loc[rows.index, "upper"].to_numpy(), pavik.band_touch(rows["close"].to_numpy(), PERIOD, DEVIATIONS))
    by_level = levels_of(frame.set_index(["exchange", "symbol"], append=True), by=["exchange", "symbol"], modes="upper")
    assert same_bits(by_level["upper"].to_numpy(), got["upper"].to_numpy())
    # A key of several columns is named as a tuple.
    swapped = frame.copy()
    swapped.loc[[0, 6], "date"] = swapped.loc[[6, 0], "date"].to_numpy()
    with pytest.raises(ValueError, match=re.escape("in series ('X', 'ACME'): the rows are not in date order; sort them oldest-first: frame.sort_values(['exchange', 'symbol', 'date'])")):
        levels_of(swapped, by=["exchange", "symbol"])


def test_missing_keys_name_the_columns_and_index_levels():
    wide = pd.DataFrame(np.zeros((2, 14)), columns=[f"c{i}" for i in range(13)] + ["close"]).set_index(pd.Index(["a", "b"], name="sym"))
    with pytest.raises(ValueError, match=re.escape("no by column 'symbol' in the frame (columns: 'c0', 'c1', 'c2', 'c3', 'c4', 'c5', 'c6', 'c7', 'c8', 'c9' and 4 more; index levels: 'sym')")):
        pavik.levels(wide, by=["sym", "symbol"])
    with pytest.raises(ValueError, match="by is an empty list"):
        pavik.levels(wide, by=[])
    with pytest.raises(TypeError, match=re.escape("date column 'c0' holds 0.0") + ".*ISO text"):
        pavik.levels(wide.astype({"c0": object}), date="c0")
    gap = pd.DataFrame({"d": ["2024-01-01", None], "close": [1.0, 2.0]})
    with pytest.raises(ValueError, match=re.escape('date column \'d\' has no date in row 1: give every row a date, or order="file"')):
        pavik.levels(gap, date="d")
    pavik.levels(gap, date="d", order="file")  # as the message says


def test_several_modes_at_once_give_one_column_each(rng):
    closes = random_walk(rng, 60)
    modes = ["upper", "lower-pct", 9]
    singles = np.stack([pavik.band_touch(closes, PERIOD, DEVIATIONS, m, raw=True) for m in modes], axis=1)
    table = pavik.band_touch(closes, PERIOD, DEVIATIONS, modes, raw=True)
    assert table.shape == (60, 3) and table.dtype == np.float32 and same_bits(table, singles)
    assert pavik.band_touch(closes, PERIOD, DEVIATIONS, ("sum",)).shape == (60, 1)  # a sequence, even of one
    series = pd.Series(closes, index=pd.RangeIndex(200, 260), name="close")
    frame = pavik.band_touch(series, PERIOD, DEVIATIONS, modes)
    assert list(frame.columns) == ["upper", "lower-pct", "c"] and frame.index.equals(series.index)
    assert same_bits(frame.to_numpy(), np.where(singles == pavik.NO_VALUE, np.nan, singles))
    with pytest.raises(ValueError, match="out takes one mode's values: with several modes, leave it out"):
        pavik.band_touch(closes, mode=modes, out=np.empty(60, np.float32))
    assert pavik.band_touch(closes[:0], mode=modes).shape == (0, 3)
