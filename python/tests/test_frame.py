"""levels and screen: per group, each series equals band_touch on its rows."""

from __future__ import annotations

import numpy as np
import pandas as pd
import pytest

import pavik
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


@pytest.mark.parametrize(
    "keys",
    [
        ["a", "b", None, "a", None, "b"] * 10,  # missing keys form one series
        pd.Categorical(["x", "y", "z"] * 20),
        [3, 1, 2] * 20,
        [1.5, np.nan, 2.5] * 20,
    ],
    ids=["missing", "categorical", "integers", "floats"],
)
def test_levels_groups_by_any_key_type(keys):
    close = np.linspace(10.0, 30.0, 60, dtype=np.float32) + np.float32(0.25) * (np.arange(60) % 7)
    frame = pd.DataFrame({"k": keys, "close": close})
    out = pavik.levels(frame, by="k", period=5, raw=True)
    for _, positions in frame.groupby("k", sort=False, dropna=False).indices.items():
        assert same_bits(out["upper"].to_numpy()[positions], pavik.band_touch(close[positions], 5, raw=True))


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
