"""levels and screen: pandas DataFrames in and out."""

from __future__ import annotations

from typing import TYPE_CHECKING, Any, Hashable, Iterable, Optional, Tuple, Union

import numpy as np

from . import _core
from ._period import warn_if_never_solvable
from ._checks import (
    Mode,
    check_frame,
    column_of,
    deviations_value,
    float32_series,
    mode_list,
    period_value,
    shown,
)

if TYPE_CHECKING:
    import pandas as pd

LEVELS_MODES: Tuple[str, ...] = ("upper", "lower")
SCREEN_MODES: Tuple[str, ...] = ("upper", "lower", "upper-pct", "lower-pct")


def levels(
    frame: "pd.DataFrame",
    column: Hashable = "close",
    *,
    by: Optional[Hashable] = None,
    period: int = 20,
    deviations: float = 2.0,
    modes: Union[Mode, Iterable[Mode]] = LEVELS_MODES,
    raw: bool = False,
) -> "pd.DataFrame":
    """The frame with one column of band-touch values per mode.

    Every row gets the values for the entry after it: in column ``upper``
    the value the next row's ``column`` would need to touch the upper band.

    Parameters
    ----------
    frame
        A pandas DataFrame; it is not changed.
    column
        The label of the price column (default ``"close"``), numbers of any
        type, converted to float32 (see :func:`pavik.band_touch`).
    by
        None: the whole column is one series, in row order. A column label
        (long format, e.g. ``"symbol"``): each distinct value's rows, in row
        order, form their own series, as ``pavik --group-by`` does; rows
        stay where they are. Rows whose ``by`` value is missing form one
        series of their own.
    period, deviations, raw
        As for :func:`pavik.band_touch`.
    modes
        One mode or a sequence of modes, by name or number.

    Returns
    -------
    A new DataFrame: the frame's columns and index, then one float32 column
    per mode, named after the mode (``"upper"``, ``"lower-pct"``, ...; a
    column of that name in the frame is replaced in the result).

    Examples
    --------
    >>> pavik.levels(prices, by="symbol", modes=("upper", "lower", "upper-pct"))
    """
    check_frame(frame, "levels")
    names, results, _ = _compute(frame, column, by, period, deviations, modes, raw, False)
    return _with_columns(frame.copy(), names, results)


def screen(
    frame: "pd.DataFrame",
    by: Optional[Hashable] = "symbol",
    *,
    column: Hashable = "close",
    period: int = 20,
    deviations: float = 2.0,
    modes: Union[Mode, Iterable[Mode]] = SCREEN_MODES,
    raw: bool = False,
) -> "pd.DataFrame":
    """Tomorrow's levels: the last row of each series with its values.

    Like ``pavik --group-by symbol --last``: for each distinct value of
    ``by`` (in the order of first appearance), the series' last row with one
    column per mode, by default ``upper``, ``lower``, ``upper-pct`` and
    ``lower-pct``: where the next entry would touch each band, as a price
    and as a percent change from the last one.

    Parameters are as for :func:`pavik.levels`; ``by=None`` takes the whole
    frame as one series (one row out).

    Returns
    -------
    A new DataFrame of those rows, with their index labels, the frame's
    columns and one float32 column per mode.

    Examples
    --------
    >>> pavik.screen(pd.read_csv("examples/watchlist.csv"), by="symbol")
    """
    check_frame(frame, "screen")
    names, values, last = _compute(frame, column, by, period, deviations, modes, raw, True)
    return _with_columns(frame.iloc[last].copy(), names, values.T)


def _compute(
    frame: "pd.DataFrame",
    column: Hashable,
    by: Optional[Hashable],
    period: int,
    deviations: float,
    modes: Any,
    raw: bool,
    last_only: bool,
) -> Tuple[Tuple[str, ...], np.ndarray, Optional[np.ndarray]]:
    """Mode names and, in one pass over the data whatever the number of
    modes: results[mode, row] and None, or with last_only each series' last
    row's values[series, mode] and those rows (series in order of first
    appearance)."""
    names, numbers = mode_list(modes)
    p = period_value(period)
    k = deviations_value(deviations)
    warn_if_never_solvable(p, k, stacklevel=3)  # the caller of levels or screen
    values = float32_series(column_of(frame, column, "value"), f"column {shown(column)}")
    if by is None:
        codes: Optional[np.ndarray] = None
        groups = 1 if len(values) else 0
    else:
        codes, groups = _group_codes(column_of(frame, by, "by"))
    results, last = _core.band_touch_groups(
        values, codes, groups, p, k, list(numbers), bool(raw), last_only
    )
    return names, results, last


def _with_columns(result: "pd.DataFrame", names: Tuple[str, ...], values: np.ndarray) -> "pd.DataFrame":
    """Adds (or replaces) one column per name; like DataFrame.assign on a
    copy, which takes several times as long on large frames."""
    for name, column in zip(names, values):
        result[name] = column
    return result


def _group_codes(keys: "pd.Series") -> Tuple[np.ndarray, int]:
    """A code per row, 0 for the first key seen, 1 for the next new one..."""
    import pandas as pd

    codes, uniques = pd.factorize(keys, sort=False, use_na_sentinel=False)
    if len(uniques) > np.iinfo(np.int32).max:
        raise ValueError(f"{len(uniques)} distinct keys; at most {np.iinfo(np.int32).max} series")
    return np.ascontiguousarray(codes, dtype=np.int32), len(uniques)
