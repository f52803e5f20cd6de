"""pavik.dask on a distributed cluster of two worker processes: bit for bit
the single-process pandas result."""

from __future__ import annotations

import numpy as np
import pandas as pd
import pytest

import pavik
from conftest import same_bits

dd = pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")
import pavik.dask  # noqa: E402

ALL_MODES = tuple(pavik.MODES)


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(
        n_workers=2,
        threads_per_worker=1,
        processes=True,
        host="127.0.0.1",
        dashboard_address=None,
    )
    with distributed.Client(cluster) as c:
        yield c
    cluster.close()


def universe(symbols: int = 40, days: int = 120) -> pd.DataFrame:
    """Long format, one row per symbol and day, symbols of different
    lengths, a unique index in row order."""
    rng = np.random.default_rng(99)
    rows = []
    for s in range(symbols):
        first = int(rng.integers(0, days // 2))
        close = 20.0 * (s + 1) * np.exp(np.cumsum(rng.normal(0, 0.02, days - first)))
        rows.append(pd.DataFrame({"day": np.arange(first, days), "symbol": f"SYM{s:03d}", "close": close}))
    frame = pd.concat(rows).sort_values(["day", "symbol"], kind="stable")
    frame.loc[frame.sample(frac=0.01, random_state=1).index, "close"] = np.nan  # gaps
    return frame.reset_index(drop=True)


def assert_same_frame_bits(got: pd.DataFrame, want: pd.DataFrame, modes) -> None:
    assert list(got.columns) == list(want.columns)
    assert got.index.equals(want.index)
    pd.testing.assert_frame_equal(got.drop(columns=list(modes)), want.drop(columns=list(modes)))
    for mode in modes:
        assert got[mode].dtype == want[mode].dtype == np.float32
        assert same_bits(got[mode].to_numpy(), want[mode].to_numpy()), mode


def test_levels_on_the_cluster_equals_pandas_bit_for_bit(client):
    frame = universe()
    ddf = dd.from_pandas(frame, npartitions=6)
    want = pavik.levels(frame, by="symbol", modes=ALL_MODES, raw=True)
    lazy = pavik.dask.levels(ddf, by="symbol", modes=ALL_MODES, raw=True)
    with distributed.get_task_stream(client) as tasks:
        got = lazy.compute()
    workers = {t["worker"] for t in tasks.data}
    assert len(workers) >= 2, workers  # the work was spread over processes
    # Every symbol's rows in one partition, in row order.
    assert got.groupby("symbol", sort=False)["day"].apply(lambda d: d.is_monotonic_increasing).all()
    assert_same_frame_bits(got.sort_index(), want, ALL_MODES)


def test_screen_on_the_cluster_equals_pandas(client):
    frame = universe()
    ddf = dd.from_pandas(frame, npartitions=5)
    want = pavik.screen(frame, "symbol", period=10, deviations=1.5)
    # The column named in another case: the shuffle takes the frame's label.
    got = pavik.dask.screen(ddf, "Symbol", period=10, deviations=1.5).compute()
    got = got.set_index("symbol", drop=False).loc[want["symbol"]].set_index(want.index)
    assert_same_frame_bits(got, want, ("upper", "lower", "upper-pct", "lower-pct"))


def test_without_by_the_frame_is_one_series(client):
    frame = universe(symbols=3)
    # Its first column, "day", holds dates, which repeat: one series is
    # asked for in so many words.
    one = dict(modes="upper", single_series=True, order="file")
    got = pavik.dask.levels(dd.from_pandas(frame, npartitions=4), **one).compute()
    assert_same_frame_bits(got, pavik.levels(frame, **one), ("upper",))


def _nan_with_sign_and_payload() -> float:
    return float(np.array([0xFFF8000000000123], dtype=np.uint64).view(np.float64)[0])


@pytest.mark.parametrize(
    "keys",
    [
        pytest.param([0.0, -0.0, 1.5, np.nan, -np.nan, _nan_with_sign_and_payload()], id="float zeros and NaNs"),
        pytest.param([0.0, -0.0, 1, 1.0, "a", None, np.nan, pd.NA], id="objects"),
        pytest.param(pd.array([0.0, -0.0, 2.5, None], dtype="Float64"), id="nullable floats"),
    ],
)
def test_keys_pandas_takes_as_one_stay_one_series(keys):
    # The shuffle must send keys that pd.factorize takes as equal (0.0 and
    # -0.0; NaNs of any bits; 1 and 1.0) to one partition.
    n = 240
    frame = pd.DataFrame(
        {
            "key": pd.Series(keys).take(np.arange(n) % len(keys)).reset_index(drop=True),
            "close": np.linspace(10.0, 30.0, n) + np.sin(np.arange(n)),
        }
    )
    want = pavik.levels(frame, by="key", period=5, modes=ALL_MODES, raw=True)
    got = pavik.dask.levels(dd.from_pandas(frame, npartitions=7), by="key", period=5, modes=ALL_MODES, raw=True)
    assert_same_frame_bits(got.compute().sort_index(), want, ALL_MODES)


def test_each_series_date_order_is_checked_as_in_pandas(client):
    # from_pandas(sort=False) keeps the frame's row order, which the shuffle
    # must hand to the pandas function per series. (The newest-first
    # warning is raised in the workers.)
    frame = universe(symbols=6, days=40)
    frame["date"] = pd.Timestamp("2024-01-01") + pd.to_timedelta(frame["day"], unit="D")
    newest_first = frame.iloc[::-1]
    with pytest.warns(UserWarning, match="the dates run newest-first"):
        want = pavik.levels(newest_first, by="symbol", date="date", modes=ALL_MODES, raw=True)
    ddf = dd.from_pandas(newest_first, npartitions=3, sort=False)
    got = pavik.dask.levels(ddf, by="symbol", date="date", modes=ALL_MODES, raw=True).compute()
    assert_same_frame_bits(got.loc[want.index], want, ALL_MODES)
    shuffled = dd.from_pandas(frame.sample(frac=1.0, random_state=2), npartitions=3, sort=False)
    with pytest.raises(ValueError, match=r"in series 'SYM\d+': the rows are not in date order"):
        pavik.dask.levels(shuffled, by="symbol").compute()
