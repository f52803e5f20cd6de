"""levels and screen: per group, each series equals band_touch on its rows."""

from __future__ import annotations

import numpy as np
import pandas as pd
import pytest

import pavik
from pavik import _core
from conftest import REPO, random_walk, same_bits

ALL_MODES = tuple(pavik.MODES)


def long_frame(rng, symbols: int = 12, days: int = 150) -> pd.DataFrame:
    """Long format, rows interleaved at random, an index that is not 0..n-1,
    and one symbol much shorter than the period."""
    parts = []
    for s in range(symbols):
        n = 8 if s == 3 else days - 5 * s
        parts.append(
            pd.DataFrame(
                {
                    "day": np.arange(n),
                    "symbol": f"S{s:02d}",
                    "close": random_walk(rng, n, 10.0 * (s + 1), 0.02),
                }
            )
        )
    frame = pd.concat(parts).sample(frac=1.0, random_state=7)  # interleave
    frame = frame.sort_values("day", kind="stable")  # each symbol in day order
    frame.index = rng.permutation(len(frame)) * 3 + 1000
    frame["volume"] = np.arange(len(frame))
    return frame


def test_levels_by_group_equals_band_touch_on_each_groups_rows(rng):
    frame = long_frame(rng)
    before = frame.copy()
    out = pavik.levels(frame, by="symbol", modes=ALL_MODES, period=20, deviations=2.0, raw=True)
    pd.testing.assert_frame_equal(frame, before)  # the input is not changed
    assert list(out.columns) == list(frame.columns) + list(ALL_MODES)
    assert out.index.equals(frame.index)
    pd.testing.assert_frame_equal(out[frame.columns], frame)
    for symbol, rows in frame.groupby("symbol", sort=False).groups.items():
        positions = frame.index.get_indexer(rows)
        for mode in ALL_MODES:
            assert out[mode].dtype == np.float32
            want = pavik.band_touch(frame["close"].to_numpy()[positions], 20, 2.0, mode, raw=True)
            assert same_bits(out[mode].to_numpy()[positions], want), (symbol, mode)


def test_levels_without_by_is_one_series_and_nan_for_the_marker(rng):
    frame = long_frame(rng)
    # Its first column, "day", holds dates: one series of interleaved days
    # is asked for in so many words.
    out = pavik.levels(frame, "close", period=10, deviations=1.5, modes=["upper", 4], single_series=True, order="file")
    assert list(out.columns[-2:]) == ["upper", "lower-pct"]
    assert same_bits(out["upper"], pavik.band_touch(frame["close"], 10, 1.5, "upper"))
    assert same_bits(out["lower-pct"], pavik.band_touch(frame["close"], 10, 1.5, "lower-pct"))
    assert out["upper"].isna().sum() == 8  # the warm-up, as pandas' missing value


@pytest.mark.parametrize("by", [None, "symbol"])
@pytest.mark.parametrize("raw", [False, True])
def test_every_mode_at_once_equals_each_mode_alone_through_non_finite_entries(rng, by, raw):
    """All modes come from one pass over each series: the same bits as one
    band_touch per mode, across NaN, infinities and an outlier, over series
    longer than the engine's runs of positions."""
    close = random_walk(rng, 1200, 50.0, 0.02)
    close[[100, 300, 301, 500, 640]] = [np.nan, np.inf, -np.inf, 1e12, pavik.NO_VALUE]
    symbol = np.where(np.arange(1200) % 5 == 0, "B", "A") if by else "A"
    frame = pd.DataFrame({"symbol": symbol, "close": close})
    out = pavik.levels(frame, by=by, modes=ALL_MODES, period=7, deviations=1.5, raw=raw)
    last = pavik.screen(frame, by=by, modes=ALL_MODES, period=7, deviations=1.5, raw=raw)
    for _, positions in frame.groupby("symbol", sort=False).indices.items():
        for mode in ALL_MODES:
            want = pavik.band_touch(close[positions], 7, 1.5, mode, raw=raw)
            assert same_bits(out[mode].to_numpy()[positions], want), mode
            assert same_bits(last.loc[frame.index[positions[-1]], mode], want[-1]), mode


def _strided_ints(n: int) -> pd.Series:
    """Integer keys from a two-column block: a view with a stride."""
    block = pd.DataFrame(np.arange(2 * n).reshape(n, 2) % 7)
    return block[1]


# Keys of every kind a `by` column holds, 60 rows each: the series are the
# groups pandas.factorize(sort=False, use_na_sentinel=False) makes of them.
_N = 60
KEY_KINDS = {
    "text with missing values": ["a", "b", None, "a", np.nan, "b", pd.NA, "c", pd.NaT, "a"] * 6,
    "text, equal but not the same objects": ["".join(["s", str(i % 4)]) for i in range(_N)],
    "many distinct texts": [f"S{(i * 7919) % 50:04d}" for i in range(_N)],
    "categorical, categories in another order": pd.Categorical(["x", "y", None, "z"] * 15, categories=["z", "y", "x"]),
    "int64": [3, 1, 2, -5] * 15,
    "uint8": np.array([3, 1, 255, 0] * 15, dtype=np.uint8),
    "strided int64": _strided_ints(_N),
    "float64, NaNs and signed zeros": np.array(
        [1.5, np.nan, -0.0, 0.0, 2.5, np.array(0x7FF8000000000123, dtype=np.uint64).view(np.float64)] * 10
    ),
    "float32": np.array([1.5, np.nan, -0.0, 0.0, 2.5] * 12, dtype=np.float32),
    "bool": np.array([True, False, False] * 20),
    "datetime64 with NaT": pd.to_datetime(["2024-01-02", None, "2024-01-01", "2024-01-02"] * 15),
    "mixed objects": [1, "1", 1.0, True, None, (1, 2), np.float64("nan"), 2.5, b"x", (1, 2)] * 6,
    "nullable Int64": pd.array([1, None, 2, 1] * 15, dtype="Int64"),
    "string dtype": pd.array(["p", None, "q", "p"] * 15, dtype="string"),
}


@pytest.mark.parametrize("keys", KEY_KINDS.values(), ids=KEY_KINDS.keys())
def test_series_are_the_groups_pandas_factorize_makes(keys):
    close = np.linspace(10.0, 30.0, _N, dtype=np.float32) + np.float32(0.25) * (np.arange(_N) % 7)
    frame = pd.DataFrame({"close": close, "k": keys})
    codes, uniques = pd.factorize(frame["k"], sort=False, use_na_sentinel=False)
    out = pavik.levels(frame, by="k", period=7, raw=True)
    # period 7: with k = 2 a period of 5 has no levels, and the comparison would see only markers
    for code in range(len(uniques)):
        rows = np.flatnonzero(codes == code)
        assert same_bits(out["upper"].to_numpy()[rows], pavik.band_touch(close[rows], 7, raw=True)), code
    # screen: one row per group, the group's last, in order of first appearance
    last_rows = [np.flatnonzero(codes == code)[-1] for code in range(len(uniques))]
    assert list(pavik.screen(frame, by="k", period=7).index) == last_rows


def test_text_keys_of_one_object_per_row_then_of_a_few_objects():
    """Keys known by their objects until too many distinct objects came,
    then by their text alone: equal texts are one series either way, and a
    text first seen late is a series of its own."""
    n = 30_000
    fresh = ["".join(["s", str(i % 3)]) for i in range(n)]  # a new object each
    shared = ["s0", "s1", "s2", "s3", None]
    keys = [fresh[i] if i < n // 2 or i % 2 else shared[i % 5] for i in range(n)]
    close = np.linspace(10.0, 30.0, n, dtype=np.float32) + np.float32(0.25) * (np.arange(n) % 7)
    frame = pd.DataFrame({"close": close, "k": pd.Series(keys, dtype=object)})
    codes, uniques = pd.factorize(frame["k"], sort=False, use_na_sentinel=False)
    assert len(uniques) == 5
    out = pavik.levels(frame, by="k", period=5, modes="sum")  # a value at every row past the warm-up
    for code in range(len(uniques)):
        rows = np.flatnonzero(codes == code)
        assert same_bits(out["sum"].to_numpy()[rows], pavik.band_touch(close[rows], 5, mode="sum")), code


def test_tuples_of_a_by_list_are_the_groups_pandas_makes():
    rng = np.random.default_rng(11)
    n = 400
    frame = pd.DataFrame(
        {
            "close": random_walk(rng, n),
            "market": rng.choice(np.array(["X", "Y", None], dtype=object), n),
            "symbol": rng.choice(np.array(["ACME", "GLOBEX"], dtype=object), n),
            "size": rng.choice([0.0, -0.0, np.nan], n),
        }
    )
    by = ["market", "symbol", "size"]
    codes = frame.groupby(by, sort=False, dropna=False).ngroup().to_numpy()
    out = pavik.levels(frame, by=by, period=5, raw=True)
    close = frame["close"].to_numpy()
    for code in range(codes.max() + 1):
        rows = np.flatnonzero(codes == code)
        assert same_bits(out["upper"].to_numpy()[rows], pavik.band_touch(close[rows], 5, raw=True)), code
    last_rows = [np.flatnonzero(codes == code)[-1] for code in range(codes.max() + 1)]
    assert list(pavik.screen(frame, by=["market", "symbol", "size"], period=5).index) == last_rows


def test_many_series_on_several_threads_equal_each_series_alone():
    # Enough rows for the computation to be shared among threads, series of
    # very different lengths, NaNs and infinities among the entries.
    rng = np.random.default_rng(12)
    n = 600_000
    codes = (rng.pareto(1.0, n) * 3).astype(np.int64) % 3000
    close = random_walk(rng, n)
    close[rng.integers(0, n, 300)] = np.nan
    close[rng.integers(0, n, 30)] = np.inf
    frame = pd.DataFrame({"close": close, "k": codes})
    modes = ("upper", "lower-pct", "solvable", "sum-squares")
    out = pavik.levels(frame, by="k", period=20, modes=modes)
    order = np.argsort(codes, kind="stable")
    bounds = np.flatnonzero(np.diff(codes[order])) + 1
    for rows in np.split(order, bounds):
        want = pavik.band_touch(close[rows], 20, mode=list(modes))
        assert same_bits(out[list(modes)].to_numpy()[rows], want)


def test_copy_false_adds_the_columns_to_the_frame_itself(rng):
    frame = long_frame(rng)
    before = frame.copy()
    copied = pavik.levels(frame, by="symbol", period=7)
    pd.testing.assert_frame_equal(frame, before)  # the default leaves it alone
    same = pavik.levels(frame, by="symbol", period=7, copy=False)
    assert same is frame
    pd.testing.assert_frame_equal(frame, copied)
    with pytest.raises(TypeError, match="copy must be True or False, got 'no'"):
        pavik.levels(before, by="symbol", copy="no")


def every_column_kind(rows: int) -> pd.DataFrame:
    """A long frame with a column of each kind a frame holds, under a
    MultiIndex of symbol and date; long enough that its arrays come from
    the large-array allocations (over 4 MiB each)."""
    symbols = np.array(["AAA", "BBB", "CCC"], dtype=object)[np.arange(rows) % 3]
    days = pd.Timestamp("2020-01-01") + pd.to_timedelta(np.arange(rows) // 3, unit="min")
    frame = pd.DataFrame(
        {
            "close": 100.0 + np.arange(rows) % 17,
            "volume": np.arange(rows, dtype=np.int64),
            "seen": days,
            "name": symbols.copy(),
            "sector": pd.Categorical(symbols),
            "note": pd.array(np.where(np.arange(rows) % 2, "x", "y"), dtype="string"),
        },
        index=pd.MultiIndex.from_arrays([symbols, days], names=["symbol", "date"]),
    )
    return frame


# A value of the column's kind that no row of every_column_kind holds.
NEW_VALUES = {
    "close": -1.0,
    "volume": -1,
    "seen": pd.Timestamp("1999-12-31"),
    "name": "ZZZ",
    "sector": "CCC",
    "note": "z",
}


def backing(column: pd.Series) -> np.ndarray:
    """The numpy array under a column's values (a categorical's codes)."""
    values = column.array
    return values.codes if isinstance(values, pd.Categorical) else np.asarray(values)


def same_values(a: pd.DataFrame, b: pd.DataFrame) -> bool:
    """The same columns, each with the same values (index not compared)."""
    return list(a.columns) == list(b.columns) and all(a[c].array.equals(b[c].array) for c in a.columns)


def test_the_default_result_shares_no_column_with_the_frame():
    """Writing into a column of the result never changes the frame, nor the
    other way round, whatever the column's kind."""
    frame = every_column_kind(600_000)
    handler = np.core.multiarray.get_handler_name()
    out = pavik.levels(frame, by="symbol", period=7)
    assert np.core.multiarray.get_handler_name() == handler  # numpy's allocator is back
    frame_before, out_before = frame.copy(), out.copy()
    assert out.index.equals(frame.index)
    for column in frame.columns:
        assert not np.shares_memory(backing(frame[column]), backing(out[column])), column
    for column, value in NEW_VALUES.items():
        out.loc[frame.index[3], column] = value
        assert out[column].iloc[3] == value, column
        assert same_values(frame, frame_before), column
    for column, value in NEW_VALUES.items():
        frame.loc[frame.index[4], column] = value
        assert frame[column].iloc[4] == value, column
    out_before.iloc[3, : len(NEW_VALUES)] = list(NEW_VALUES.values())
    assert same_values(out, out_before)
    del frame, frame_before  # the result's arrays outlive the frame's
    assert (out["name"].iloc[5], out["volume"].iloc[5]) == ("CCC", 5)


@pytest.mark.skipif(not _core.HUGE_PAGE_ARRAYS, reason="numpy before 1.22, or not Linux")
def test_arrays_come_from_the_huge_page_allocator_inside_its_block_only():
    """numpy's table of functions is read at the right places: arrays made
    in the block are the handler's, and numpy's own allocator is back after
    it, also when the block raises."""
    handler_name = np.core.multiarray.get_handler_name
    before = handler_name()
    with pytest.raises(KeyError):
        with _core.huge_page_arrays():
            objects, numbers = np.empty(1 << 20, dtype=object), np.zeros(1 << 20)
            raise KeyError
    assert handler_name(objects) == handler_name(numbers) == "pavik_huge_pages"
    assert handler_name() == handler_name(np.empty(3)) == before
    objects[:] = "x"
    numbers.resize(1 << 21, refcheck=False)  # grown by the handler that made it
    assert objects[-1] == "x" and numbers[-1] == 0.0


def test_screen_is_the_last_row_of_each_series_with_its_levels(rng):
    frame = long_frame(rng)
    out = pavik.screen(frame, "symbol", period=20, modes=ALL_MODES, raw=True)
    symbols = list(pd.unique(frame["symbol"]))
    assert list(out["symbol"]) == symbols  # in order of first appearance
    full = pavik.levels(frame, by="symbol", period=20, modes=ALL_MODES, raw=True)
    last_rows = [frame.index[frame["symbol"] == s][-1] for s in symbols]
    assert list(out.index) == last_rows
    for mode in ALL_MODES:
        assert same_bits(out[mode], full.loc[last_rows, mode])
    one = pavik.screen(frame, None, single_series=True, order="file")
    assert len(one) == 1 and one.index[0] == frame.index[-1]
    assert same_bits(one["upper"], pavik.band_touch(frame["close"])[-1:])


def test_screen_of_the_example_watchlist():
    """The levels that the README shows for pavik --group-by symbol --last."""
    frame = pd.read_csv(REPO / "examples" / "watchlist.csv")
    out = pavik.screen(frame, by="symbol")
    want = pd.DataFrame(
        {
            "symbol": ["ACME", "GLOBEX", "INITECH", "UMBRELLA"],
            "upper": ["77.155304", "118.18224", "11.211999", "210.1066"],
            "lower": ["44.926804", "105.892494", "9.160633", "188.32603"],
            "upper-pct": ["7.5335197", "6.932902", "2.1129248", "11.085229"],
            "lower-pct": ["-37.384243", "-4.1870255", "-16.569826", "-0.4303511"],
        }
    )
    assert list(out["symbol"]) == list(want["symbol"])
    assert list(out["date"]) == ["2024-12-20"] * 4
    for mode in ("upper", "lower", "upper-pct", "lower-pct"):
        assert same_bits(out[mode], want[mode].astype(np.float32)), mode


def test_empty_frame():
    frame = pd.DataFrame({"symbol": pd.Series([], dtype=object), "close": pd.Series([], dtype=float)})
    assert list(pavik.levels(frame, by="symbol").columns) == ["symbol", "close", "upper", "lower"]
    assert len(pavik.screen(frame)) == 0
    assert len(pavik.screen(frame, None)) == 0
