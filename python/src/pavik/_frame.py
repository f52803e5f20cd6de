"""levels and screen: pandas DataFrames in and out."""

from __future__ import annotations

from typing import TYPE_CHECKING, Any, Hashable, Iterable, Optional, Tuple, Union

import numpy as np

from . import _core
from ._period import warn_if_never_solvable
from ._checks import (
    Mode,
    check_frame,
    column_position,
    deviations_value,
    float32_series,
    mode_list,
    period_value,
    shown,
)
from ._order import order_value
from ._series import by_keys, check_one_series, frame_dates, group_codes, reading_order

if TYPE_CHECKING:
    import pandas as pd

LEVELS_MODES: Tuple[str, ...] = ("upper", "lower")
SCREEN_MODES: Tuple[str, ...] = ("upper", "lower", "upper-pct", "lower-pct")


def levels(
    frame: "pd.DataFrame",
    column: Hashable = "close",
    *,
    by: Optional[Hashable] = None,
    date: Optional[Hashable] = None,
    order: str = "auto",
    single_series: bool = False,
    period: int = 20,
    deviations: float = 2.0,
    modes: Union[Mode, Iterable[Mode]] = LEVELS_MODES,
    raw: bool = False,
    copy: bool = True,
) -> "pd.DataFrame":
    """The frame with one column of band-touch values per mode.

    Every row gets the values for the entry after it: in column ``upper``
    the value the next row's ``column`` would need to touch the upper band.

    Parameters
    ----------
    frame
        A pandas DataFrame; it is not changed unless ``copy=False``.
    column
        The label of the price column (default ``"close"``), numbers of any
        type, converted to float32 (see :func:`pavik.band_touch`).
    by
        None: the whole column is one series, in row order. A column label
        or index level name (long format, e.g. ``"symbol"``): each distinct
        value's rows, in row order, form their own series, as ``pavik
        --group-by`` does; rows stay where they are. A list of labels: each
        distinct tuple of their values is a series. Rows whose ``by`` value
        is missing form one series of their own.
    date
        The column or index level of the rows' dates (datetimes, numbers or
        ISO text). None: a DatetimeIndex, else the first column when it
        holds datetimes or ISO date text. Where dates are known, each
        series' dates must increase: a series wholly newest-first is read
        oldest-first (a warning; each row keeps its own values), dates that
        go back otherwise are a ValueError, two rows of one date a warning.
    order
        ``"auto"`` (the default) checks the dates as above; ``"file"`` takes
        the rows in the frame's order without any check.
    single_series
        Without ``by``, a frame whose dates repeat while a text column (a
        symbol, say) has several values is refused as several series read
        as one; True reads it as one series all the same.
    period, deviations, raw
        As for :func:`pavik.band_touch`.
    modes
        One mode or a sequence of modes, by name or number.
    copy
        True (the default): the frame is not changed and the result is a
        copy of it with the new columns. False: the columns are added to
        the frame itself, which is returned; on a large frame this saves
        a copy of all its columns (time and memory).

    Returns
    -------
    The frame's columns and index, then one float32 column per mode, named
    after the mode (``"upper"``, ``"lower-pct"``, ...; a column of that name
    in the frame is replaced): a new DataFrame, or with ``copy=False`` the
    frame itself.

    Examples
    --------
    >>> pavik.levels(prices, by="symbol", modes=("upper", "lower", "upper-pct"))
    """
    check_frame(frame, "levels")
    if not isinstance(copy, (bool, np.bool_)):
        raise TypeError(f"copy must be True or False, got {shown(copy)}")
    names, results, _ = _compute(
        frame, column, by, date, order, single_series, period, deviations, modes, raw, False
    )
    return _with_columns(_copied(frame) if copy else frame, names, results)


def screen(
    frame: "pd.DataFrame",
    by: Optional[Hashable] = "symbol",
    *,
    column: Hashable = "close",
    date: Optional[Hashable] = None,
    order: str = "auto",
    single_series: bool = False,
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
    names, values, last = _compute(
        frame, column, by, date, order, single_series, period, deviations, modes, raw, True
    )
    return _with_columns(frame.iloc[last].copy(), names, values.T)


def _compute(
    frame: "pd.DataFrame",
    column: Hashable,
    by: Any,
    date: Optional[Hashable],
    order: str,
    single_series: bool,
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
    warn_if_never_solvable(p, k, numbers)
    order = order_value(order)
    value_position = column_position(frame.columns, column, "value")
    values = float32_series(frame.iloc[:, value_position], f"column {shown(column)}")
    keys = by_keys(frame, by)
    if keys and single_series:
        raise ValueError("single_series=True reads the frame as one series: give by=None with it")
    codes, groups = group_codes(keys)
    if not len(values):
        groups = 0
    sequence = None
    one_series = not keys and not single_series
    if order == "auto" or one_series:
        skip = {value_position, *(key.position for key in keys)}
        # With order="file", dates serve the several-series check alone:
        # rows without a date then leave it unchecked.
        dates, date_position = frame_dates(frame, date, skip, missing=order == "file")
        if dates is not None:
            if one_series:
                check_one_series(frame, dates, skip | {date_position})
            if order == "auto":
                sequence = reading_order(frame, keys, codes, groups, dates)
    if sequence is not None:  # some series newest-first: each read oldest-first
        values = values[sequence]
        codes = None if codes is None else codes[sequence]
    results, last = _core.band_touch_groups(
        values, codes, groups, p, k, list(numbers), bool(raw), last_only
    )
    if sequence is not None:
        if last_only:
            last = sequence[last]
        else:
            in_frame_order = np.empty_like(results)
            in_frame_order[:, sequence] = results
            results = in_frame_order
    return names, results, last


def _copied(frame: "pd.DataFrame") -> "pd.DataFrame":
    """frame.copy(), its arrays in huge pages: an object column (a symbol
    per row) is a zeroed array to numpy, which it would otherwise fault in
    4 KiB at a time, most of the copy's time on a long frame."""
    with _core.huge_page_arrays():
        return frame.copy()


def _with_columns(result: "pd.DataFrame", names: Tuple[str, ...], values: np.ndarray) -> "pd.DataFrame":
    """Adds (or replaces) one column per name; like DataFrame.assign on a
    copy, which takes several times as long on large frames."""
    for name, column in zip(names, values):
        result[name] = column
    return result
