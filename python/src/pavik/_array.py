"""band_touch: one series in, one or several modes' values out."""

from __future__ import annotations

import sys
from typing import Any, Iterable, Optional, Union

import numpy as np
import numpy.typing as npt

from . import _core
from ._checks import Mode, deviations_value, float32_series, mode_list, period_value
from ._order import date_keys, oldest_first, order_value, row_names
from ._period import warn_if_never_solvable


def band_touch(
    series: npt.ArrayLike,
    period: int = 20,
    deviations: float = 2.0,
    mode: Union[Mode, Iterable[Mode]] = "upper",
    *,
    order: str = "auto",
    raw: bool = False,
    out: Optional[npt.NDArray[np.float32]] = None,
) -> Any:
    """The band-touch values of one series, one per entry.

    ``result[i]`` belongs to ``series[i]`` and is the value for the next
    entry, ``i + 1``: in mode ``"upper"``, the price entry ``i + 1`` would
    have to take to land exactly on the upper Bollinger band of ``period``
    entries (the ``period - 1`` latest up to ``i``, and itself). See
    ``help(pavik)`` for the modes.

    Parameters
    ----------
    series
        Any 1-D array-like of numbers, index 0 the oldest. The module's input
        is float32: a float32 C-contiguous array is used as it is, without a
        copy; other numbers are converted to float32 (rounded to nearest;
        beyond float32's range they become infinities). NaN and infinities
        are allowed: they give no value while they are in the window.
    period
        N, the band window counting the next entry; at least 2. A period
        longer than the series is allowed: every entry is then warm-up.
    deviations
        k, the band width in population standard deviations, as a float32.
    mode
        A mode name (``"upper"``, ``"lower"``, ``"upper-pct"``, ...) or
        number 1 to 11; or a list or tuple of modes, all computed in one
        pass.
    order
        For a pandas Series with a DatetimeIndex: ``"auto"`` (the default)
        checks that the dates increase, reads a wholly newest-first series
        oldest-first (a warning; each entry keeps its own value) and refuses
        dates that go back otherwise (ValueError); ``"file"`` takes the
        entries as they are.
    raw
        False (the default): where the module stores its no-value marker
        (the warm-up, or no touch value), the result holds NaN. True: the
        module's bits exactly, marker included (``pavik.NO_VALUE``).
    out
        Optional float32 C-contiguous 1-D array of ``len(series)`` entries,
        not overlapping ``series``, to write the result into instead of a new
        array.

    Returns
    -------
    One mode: a float32 array of ``len(series)`` entries (``out`` if
    given). Several modes: a float32 array of shape ``(len(series),
    len(modes))``, one column per mode in the order given (as
    ``Stream.extend`` returns); ``out`` is then refused. A pandas Series in
    gives pandas out, under the Series' index: a float32 Series named after
    the mode, or a DataFrame with one column per mode.

    The computation runs with the GIL released: other threads may call at
    the same time.

    Examples
    --------
    >>> pavik.band_touch([10, 11, 12, 11, 13], period=3, deviations=1)
    array([      nan, 11.366025, 12.366025, 12.366025, 13.732051], dtype=float32)
    """
    several = isinstance(mode, (list, tuple))
    names, modes = mode_list(mode)
    p = period_value(period)
    k = deviations_value(deviations)
    warn_if_never_solvable(p, k, modes)
    values = float32_series(series)
    pd = _pandas_of(series)
    sequence = _reading_order(series, pd) if order_value(order) == "auto" and pd else None
    if sequence is not None:
        values = values[sequence]
    if several:
        if out is not None:
            raise ValueError("out takes one mode's values: with several modes, leave it out")
        count = 1 if len(values) else 0
        table, _ = _core.band_touch_groups(values, None, count, p, k, list(modes), bool(raw), False)
        if sequence is not None:
            table[:, sequence] = table.copy()
        result = table.T
    else:
        if sequence is not None and out is not None and np.may_share_memory(out, series.to_numpy()):
            raise ValueError("out must not share memory with series")
        result = _core.band_touch(values, p, k, modes[0], bool(raw), out)
        if sequence is not None:
            result[sequence] = result.copy()
    if pd is None:
        return result
    if several:
        return pd.DataFrame(result, index=series.index, columns=list(names), copy=False)
    return pd.Series(result, index=series.index, name=names[0], copy=False)


def _pandas_of(series: Any) -> Any:
    """pandas, when the series is a pandas Series; None otherwise."""
    pd = sys.modules.get("pandas")  # never imported for NumPy input
    return pd if pd is not None and isinstance(series, pd.Series) else None


def _reading_order(series: Any, pd: Any) -> Optional[np.ndarray]:
    """For a Series with a DatetimeIndex, the order to read its entries in
    (None: as they are), after checking its dates."""
    if not isinstance(series.index, pd.DatetimeIndex):
        return None
    index = series.index
    dates = date_keys(pd.Series(index, index=index), "the index", row_names(index))
    if dates is None:
        return None
    return oldest_first(dates, None, 1, row_names(index), lambda _: "", "series.sort_index()")
