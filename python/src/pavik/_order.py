"""The date order of a frame's series, checked before any level is computed.

A window over rows in the wrong order gives levels that look right and are
not: a shuffled frame, a file written newest-first, two series read as one.
Where the rows' dates are known, each series' dates must increase: a series
that runs wholly newest-first is read oldest-first (with a warning), any
other step back is an error, and two rows of one date are a warning.
"""

from __future__ import annotations

import re
import sys
import warnings
from dataclasses import dataclass
from typing import TYPE_CHECKING, Any, Callable, Hashable, List, Optional, Sequence

import numpy as np

from . import _core
from ._checks import shown

if TYPE_CHECKING:
    import pandas as pd

ORDERS = ("auto", "file")

# Dates as text: ISO yyyy-mm-dd, optionally with a time. Text of these shapes
# sorts as its dates do once the date-time separator is one character.
ISO_DATE = r"\d{4}-\d{2}-\d{2}(?:[T ]\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?)?"
# Numbers as text in a column of dates (a year, a Unix time).
DECIMAL = r"[+-]?(?:\d+(?:\.\d*)?|\.\d+)"
# Words in a column's name that say its numbers are dates.
TIME_WORDS = ("date", "time", "day")


def names_a_time(label: Any) -> bool:
    """Whether a column's name says it holds dates (date, time or day in
    it, in any case): only then is a first column of numbers taken for
    dates, so that a first column of prices never is."""
    return isinstance(label, str) and any(word in label.lower() for word in TIME_WORDS)


def order_value(order: Any) -> str:
    if isinstance(order, str) and order in ORDERS:
        return order
    raise ValueError(f'order must be "auto" or "file", got {shown(order)}')


@dataclass
class Dates:
    """The rows' dates: `keys` compare as the dates do; `text(i)` shows row
    i's date; `label` is what sort_values takes for them (None: the index)."""

    keys: np.ndarray
    text: Callable[[int], str]
    label: Optional[Hashable]


def iso_text_dates(values: "pd.Series") -> Optional[np.ndarray]:
    """Text dates as integer keys that sort as the dates do, or None when
    some value is not ISO date text. Each distinct text is checked once:
    a long frame repeats each date for every symbol."""
    import pandas as pd

    if len(values) == 0 or pd.api.types.infer_dtype(values, skipna=False) != "string":
        return None
    found = _core.factorize(values.to_numpy(), ())
    if found is None:
        codes, distinct = pd.factorize(values)
    else:
        codes, first_rows = found
        distinct = values.to_numpy()[first_rows]
    text = pd.Series(distinct, dtype=object)
    if not text.str.fullmatch(ISO_DATE).all():
        return None
    ranks, _ = pd.factorize(text.str.replace("T", " ", regex=False), sort=True)
    return ranks.astype(np.int64)[codes]


def date_keys(
    values: "pd.Series", what: str, rows: "RowNames", numbers: bool = True, missing: bool = False
) -> Optional[Dates]:
    """Dates of a column or index level: datetimes, numbers (unless not
    `numbers`) or ISO text; None when the values are none of these, or when
    some row has no date and `missing` allows that (else ValueError)."""
    import pandas as pd

    dtype = values.dtype
    if pd.api.types.is_datetime64_any_dtype(dtype):
        stamps = pd.DatetimeIndex(values)
        if _has_missing(np.asarray(stamps.isna()), what, rows, missing):
            return None
        def text(i: int) -> str:
            # Only for a message: the whole column's look is worked out then.
            midnight = bool((stamps.normalize() == stamps).all())
            stamp = stamps[i]
            return stamp.date().isoformat() if midnight else str(stamp)

        return Dates(stamps.asi8, text, None)
    if pd.api.types.is_bool_dtype(dtype) or (pd.api.types.is_numeric_dtype(dtype) and not numbers):
        return None
    if pd.api.types.is_numeric_dtype(dtype):
        keys = number_keys(values)
        if keys.dtype.kind == "f" and _has_missing(np.isnan(keys), what, rows, missing):
            return None
        shown_values = values.to_numpy()
        return Dates(keys, lambda i: str(shown_values[i]), None)
    if numbers and len(values):  # a column given as dates: a gap is not "not dates"
        if _has_missing(np.asarray(pd.isna(values)), what, rows, missing):
            return None
    keys = iso_text_dates(values)
    if keys is None:
        if not missing:
            _refuse_other_cells(values, what, rows, numbers)
        return None
    texts = values.to_numpy()
    return Dates(keys, lambda i: str(texts[i]), None)


def number_keys(values: "pd.Series") -> np.ndarray:
    """Numbers as keys that compare as the numbers do: numpy's integers as
    int64 (exact: two times a nanosecond apart stay apart), without a copy
    for int64; other numbers as float64, a missing value NaN."""
    dtype = values.dtype
    if isinstance(dtype, np.dtype) and (dtype.kind == "i" or (dtype.kind == "u" and dtype.itemsize < 8)):
        return values.to_numpy().astype(np.int64, copy=False)
    if isinstance(dtype, np.dtype) and dtype.kind == "f" and dtype.itemsize <= 8:
        return values.to_numpy().astype(np.float64, copy=False)  # exact
    return values.to_numpy(dtype=np.float64, na_value=np.nan)


def _refuse_other_cells(values: "pd.Series", what: str, rows: "RowNames", numbers: bool) -> None:
    """ValueError naming the first cell that is not a date of the first
    one's kind (ISO text, or decimal text where numbers are dates): a
    column that starts with dates is the dates' column, and rows whose
    dates cannot be compared cannot be checked."""
    import pandas as pd

    if len(values) == 0 or not isinstance(values.iloc[0], str):
        return
    first = values.iloc[0]
    kinds = [ISO_DATE] + ([DECIMAL] if numbers else [])
    kind = next((k for k in kinds if re.fullmatch(k, first)), None)
    if kind is None:
        return
    text = pd.Series(values.to_numpy(), dtype=object)
    fits = text.map(lambda v: isinstance(v, str) and re.fullmatch(kind, v) is not None).to_numpy(dtype=bool)
    if fits.all():
        return
    i = int(np.argmin(fits))
    raise ValueError(
        f"{rows(i)}: {what}: {shown(values.iloc[i])} is not a date like {rows(0)}'s ({shown(first)}); "
        'order="file" takes the rows as they are'
    )


def _has_missing(gaps: np.ndarray, what: str, rows: "RowNames", allowed: bool) -> bool:
    if not gaps.any():
        return False
    if allowed:
        return True
    i = int(np.argmax(gaps))
    raise ValueError(
        f"{what} has no date in {rows(i)}: give every row a date, "
        f'or order="file" to take the rows as they are'
    )


RowNames = Callable[[int], str]


def row_names(index: "pd.Index") -> RowNames:
    """How messages name row i: its index label, or its position ("row 3",
    0 the first) where the index is 0, 1, 2..., or dates, or several levels."""
    import pandas as pd

    plain = isinstance(index, pd.RangeIndex) and index.start == 0 and index.step == 1
    if plain or isinstance(index, (pd.DatetimeIndex, pd.MultiIndex)):
        return lambda i: f"row {i}"
    return lambda i: f"index label {shown(index[i], 40)}"


def sort_hint(by_labels: Sequence[Hashable], dates: Dates) -> str:
    """The call that puts a frame's rows in order."""
    if dates.label is None:
        return 'frame.sort_index(kind="stable")'
    keys: List[Hashable] = [*by_labels, dates.label]
    return f"frame.sort_values({keys[0]!r})" if len(keys) == 1 else f"frame.sort_values({keys!r})"


def oldest_first(
    dates: Dates,
    codes: Optional[np.ndarray],
    groups: int,
    rows: RowNames,
    series_name: Callable[[int], str],
    hint: str,
) -> Optional[np.ndarray]:
    """Checks each series' dates (series by `codes`, or all rows one series)
    and returns the order to read the rows in: None for the frame's own, or
    the rows grouped by series with newest-first series reversed.
    ValueError for a series whose dates go back and forth; a warning for a
    newest-first series (once) and for two rows of one date."""
    n = len(dates.keys)
    if n < 2:
        return None
    # The usual frame, every series' dates rising: one pass, no sort.
    if _core.dates_increase(np.ascontiguousarray(dates.keys), codes, groups if codes is not None else 1):
        return None
    if codes is None:
        rows_in_series = np.arange(n)
        series = np.zeros(n, dtype=np.int32)
        groups = 1
    else:
        rows_in_series = np.argsort(codes, kind="stable")
        series = codes[rows_in_series]
    keys = dates.keys[rows_in_series]
    same_series = series[1:] == series[:-1]
    back = same_series & (keys[1:] < keys[:-1])
    ahead = same_series & (keys[1:] > keys[:-1])
    equal = same_series & (keys[1:] == keys[:-1])

    goes_back = np.zeros(groups, dtype=bool)
    goes_back[series[1:][back]] = True
    goes_ahead = np.zeros(groups, dtype=bool)
    goes_ahead[series[1:][ahead]] = True

    unordered = back & goes_ahead[series[1:]]
    if unordered.any():
        step = _first_in_frame(unordered, rows_in_series)
        later, earlier = rows_in_series[step + 1], rows_in_series[step]
        raise ValueError(
            f"date {dates.text(later)!r} ({rows(later)}) comes after "
            f"{dates.text(earlier)!r} ({rows(earlier)}){series_name(int(series[step]))}: "
            f"the rows are not in date order; sort them oldest-first: {hint}"
        )
    if equal.any():
        _warn_equal_dates(equal, rows_in_series, series, dates, rows, series_name)
    newest_first = goes_back & ~goes_ahead
    if not newest_first.any():
        return None
    warn(
        "the dates run newest-first; reading each series oldest-first "
        '(order="file" keeps the frame\'s order)'
    )
    return _reversed_where(newest_first, rows_in_series, series)


def _first_in_frame(steps: np.ndarray, rows_in_series: np.ndarray) -> int:
    """Of the marked steps (between sorted rows j and j + 1), the one whose
    later row comes first in the frame."""
    candidates = np.flatnonzero(steps)
    return int(candidates[np.argmin(rows_in_series[candidates + 1])])


def _warn_equal_dates(
    equal: np.ndarray,
    rows_in_series: np.ndarray,
    series: np.ndarray,
    dates: Dates,
    rows: RowNames,
    series_name: Callable[[int], str],
) -> None:
    step = _first_in_frame(equal, rows_in_series)
    first, second = rows_in_series[step], rows_in_series[step + 1]
    more = int(np.count_nonzero(equal)) - 1
    warn(
        f"two rows for date {dates.text(second)!r} ({rows(first)} and {rows(second)})"
        f"{series_name(int(series[step]))}" + (f" (and {more} more)" if more else "")
    )


def warn(message: str) -> None:
    """A UserWarning attributed to the first caller outside the package."""
    frame = sys._getframe(1)
    level = 2
    while frame.f_back is not None and _in_package(frame.f_globals.get("__name__", "")):
        frame = frame.f_back
        level += 1
    warnings.warn(message, UserWarning, stacklevel=level)


def _in_package(module: str) -> bool:
    return module == "pavik" or module.startswith("pavik.")


def _reversed_where(flip: np.ndarray, rows_in_series: np.ndarray, series: np.ndarray) -> np.ndarray:
    """The rows grouped by series, each series with flip[series] reversed."""
    n = len(series)
    starts = np.flatnonzero(np.r_[True, series[1:] != series[:-1]])
    ends = np.r_[starts[1:], n]
    length = np.repeat(ends - starts, ends - starts)
    start = np.repeat(starts, ends - starts)
    position = np.arange(n)
    mirrored = np.where(flip[series], start + length - 1 - (position - start), position)
    return rows_in_series[mirrored]
