"""How a frame's rows form series: the `by` keys, the rows' dates, the
check that a frame of several series is not read as one, and the order
each series' rows are read in."""

from __future__ import annotations

from dataclasses import dataclass
from typing import TYPE_CHECKING, Any, Hashable, List, Optional, Set, Tuple

import numpy as np

from . import _core
from ._checks import column_position, same_label, shown
from ._order import ISO_DATE, Dates, date_keys, names_a_time, oldest_first, row_names, sort_hint

if TYPE_CHECKING:
    import pandas as pd

# Columns whose name says they tell series apart, checked first.
_SERIES_NAMES = ("symbol", "ticker")


@dataclass
class Key:
    """A `by` key or a date: its label, its values per row, and its column
    position (None for an index level)."""

    label: Hashable
    values: "pd.Series"
    position: Optional[int]


def lookup(frame: "pd.DataFrame", label: Hashable, what: str) -> Key:
    """A column (by the column rule) or, when no column has that exact label,
    an index level of that name."""
    import pandas as pd

    levels = [name for name in frame.index.names if name is not None]
    if not any(same_label(c, label) for c in frame.columns):
        for name in levels:
            if same_label(name, label):
                values = frame.index.get_level_values(name)
                return Key(name, pd.Series(values, index=frame.index), None)
    position = column_position(frame.columns, label, what, levels)
    return Key(frame.columns[position], frame.iloc[:, position], position)


def by_keys(frame: "pd.DataFrame", by: Any) -> List[Key]:
    """The keys that tell series apart: none, one label, or a list of labels
    (whose rows' keys are then tuples)."""
    if by is None:
        return []
    labels = by if isinstance(by, list) else [by]
    if not labels:
        raise ValueError("by is an empty list: give a column or index level, or by=None for one series")
    return [lookup(frame, label, "by") for label in labels]


def group_codes(keys: List[Key]) -> Tuple[Optional[np.ndarray], int]:
    """A code per row, 0 for the first key (or tuple of keys) seen, 1 for the
    next new one...; (None, 1) for one series."""
    if not keys:
        return None, 1
    codes, groups = key_codes(keys[0].values)
    for key in keys[1:]:
        more, count = key_codes(key.values)
        codes, groups = _numbered(codes.astype(np.int64) * count + more)
    return codes, groups


def key_codes(values: "pd.Series") -> Tuple[np.ndarray, int]:
    """Each row's key numbered in order of first appearance, keys equal as
    pandas.factorize(sort=False, use_na_sentinel=False) takes them, and the
    number of keys. The extension numbers categories' codes, numbers and
    text columns; pandas the rest (tuples, mixed objects, extension types)."""
    import pandas as pd

    dtype = values.dtype
    if isinstance(dtype, pd.CategoricalDtype):
        return _numbered(values.cat.codes.to_numpy())
    if isinstance(dtype, np.dtype) and dtype.kind in "iubfMmO":
        found = _core.factorize(values.to_numpy(), _missing_values())
        if found is not None:
            return found[0], len(found[1])
    codes, uniques = pd.factorize(values, sort=False, use_na_sentinel=False)
    if len(uniques) > np.iinfo(np.int32).max:
        raise ValueError(f"{len(uniques)} distinct keys; at most {np.iinfo(np.int32).max} series")
    return np.ascontiguousarray(codes, dtype=np.int32), len(uniques)


def _numbered(values: np.ndarray) -> Tuple[np.ndarray, int]:
    codes, first_rows = _core.factorize(values, ())
    return codes, len(first_rows)


def _missing_values() -> Tuple[Any, ...]:
    """The objects besides float NaN that pandas takes as a missing key."""
    import pandas as pd

    return (None, pd.NA, pd.NaT)


def frame_dates(
    frame: "pd.DataFrame", date: Any, skip: Set[int], missing: bool = False
) -> Tuple[Optional[Dates], Optional[int]]:
    """The rows' dates and their column's position: the `date` column or
    index level; else a DatetimeIndex, or the one level of datetimes of a
    MultiIndex; else a likely column (see _date_column_candidates) that
    holds datetimes or ISO date text and is neither the value column nor a
    key (`skip`). Rows without a date: ValueError, or with `missing` no
    dates at all."""
    import pandas as pd

    rows = row_names(frame.index)
    if date is not None:
        key = lookup(frame, date, "date")
        dates = date_keys(key.values, f"date column {shown(key.label)}", rows, missing=missing)
        if dates is None and not (missing and key.values.isna().any()):
            raise TypeError(
                f"date column {shown(key.label)} holds {shown(_first_not_date(key.values))}: dates are "
                "datetimes, numbers or ISO text (yyyy-mm-dd, optionally with a time)"
            )
        if dates is not None:
            dates.label = key.label
        return dates, key.position
    index = frame.index
    levels = []
    if isinstance(index, pd.MultiIndex):
        levels = [i for i, level in enumerate(index.levels) if pd.api.types.is_datetime64_any_dtype(level.dtype)]
    if isinstance(index, pd.DatetimeIndex) or len(levels) == 1:
        values = index if not levels else index.get_level_values(levels[0])
        dates = date_keys(pd.Series(values, index=index), "the index", rows, missing=missing)
        if dates is not None:
            dates.label = values.name
        return dates, None
    for position in _date_column_candidates(frame, skip):
        label = frame.columns[position]
        numbers = position == 0 and names_a_time(label)
        dates = date_keys(frame.iloc[:, position], f"date column {shown(label)}", rows, numbers, missing)
        if dates is not None:
            dates.label = label
            return dates, position
    return None, None


def _date_column_candidates(frame: "pd.DataFrame", skip: Set[int]) -> List[int]:
    """Columns that may hold the rows' dates, in the order they are tried:
    the first column (where a file has its dates, as on the command line),
    then the one column of datetimes (dates by their type)."""
    import pandas as pd

    stamps = [i for i in range(frame.shape[1]) if pd.api.types.is_datetime64_any_dtype(frame.dtypes.iloc[i])]
    candidates = [0] if frame.shape[1] else []
    candidates += stamps if len(stamps) == 1 else []
    return [i for i in dict.fromkeys(candidates) if i not in skip]


def _first_not_date(values: "pd.Series") -> Any:
    import pandas as pd

    if pd.api.types.is_bool_dtype(values.dtype) or len(values) == 0:
        return values.dtype
    text = values.astype(str)
    bad = ~text.str.fullmatch(ISO_DATE)
    return values.iloc[int(np.argmax(bad.to_numpy()))] if bad.any() else values.dtype


def check_one_series(frame: "pd.DataFrame", dates: Dates, skip: Set[int]) -> None:
    """ValueError when a frame read as one series holds several: its dates
    repeat while a text column beside the dates and the values (a symbol
    column, say) has several values."""
    import pandas as pd

    candidates = [
        (frame.columns[i], frame.iloc[:, i], "column")
        for i in range(frame.shape[1])
        if i not in skip and _is_text_like(frame.iloc[:, i])
    ]
    if isinstance(frame.index, pd.MultiIndex):
        candidates += [
            (name, pd.Series(frame.index.get_level_values(i)), "index level")
            for i, name in enumerate(frame.index.names)
            if name is not None and name != dates.label and _is_text_like(frame.index.get_level_values(i))
        ]
    if not candidates or pd.Index(dates.keys).is_unique:
        return
    candidates.sort(key=lambda c: not (isinstance(c[0], str) and c[0].lower() in _SERIES_NAMES))
    for label, values, kind in candidates:
        distinct = pd.unique(values)
        if len(distinct) > 1:
            listed = ", ".join(shown(v, 40) for v in distinct[:2]) + (", ..." if len(distinct) > 2 else "")
            by = f'"{label}"' if isinstance(label, str) and '"' not in label else repr(label)
            raise ValueError(
                f"{kind} {shown(label)} holds several series ({listed}) while dates repeat; "
                f"use by={by}, or single_series=True to read the frame as one series"
            )


def _is_text_like(values: Any) -> bool:
    import pandas as pd

    dtype = values.dtype
    return bool(
        pd.api.types.is_object_dtype(dtype)
        or pd.api.types.is_string_dtype(dtype)
        or isinstance(dtype, pd.CategoricalDtype)
    )


def reading_order(
    frame: "pd.DataFrame",
    keys: List[Key],
    codes: Optional[np.ndarray],
    groups: int,
    dates: Dates,
) -> Optional[np.ndarray]:
    """The order to read the rows in (None: the frame's), after checking
    each series' dates; see _order.oldest_first."""

    def series_name(code: int) -> str:
        if codes is None:
            return ""
        row = int(np.argmax(codes == code))
        key = tuple(k.values.iloc[row] for k in keys)
        return f" in series {shown(key[0] if len(key) == 1 else key, 40)}"

    hint = sort_hint([k.label for k in keys], dates)
    return oldest_first(dates, codes, groups, row_names(frame.index), series_name, hint)
