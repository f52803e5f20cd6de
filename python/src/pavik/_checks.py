"""Argument checks and conversions shared by every entry point.

Each function takes what a user passed and returns what the extension takes
(a float32 C-contiguous 1-D array, an int32 period, a finite float32 width,
mode numbers 1 to 11), or raises ValueError/TypeError saying what is wrong.
"""

from __future__ import annotations

import math
import numbers
import operator
import re
import string
from types import MappingProxyType
from typing import Any, Iterable, Mapping, Tuple, Union

import numpy as np
import numpy.typing as npt

Mode = Union[str, int]
"""A mode by name (``"upper"``) or number (``1``)."""

MODES: Mapping[str, int] = MappingProxyType(
    {
        "upper": 1,
        "lower": 2,
        "upper-pct": 3,
        "lower-pct": 4,
        "solvable": 5,
        "discriminant": 6,
        "a": 7,
        "b": 8,
        "c": 9,
        "sum": 10,
        "sum-squares": 11,
    }
)
_NAMES = {number: name for name, number in MODES.items()}
_MODE_LIST = ", ".join(MODES) + ", or 1 to 11"

INT32_MAX = 2**31 - 1
# Doubles at or beyond this magnitude round to an infinite float32: it lies
# halfway between the largest float32 and 2**128, and ties go to the even
# neighbour, the infinity.
_FLOAT32_OVERFLOW = 3.4028235677973366e38

_F32 = np.dtype(np.float32)

_ASCII_LOWER = str.maketrans(string.ascii_uppercase, string.ascii_lowercase)
# A number as the command line reads a cell: spaces and tabs around, a sign,
# digits with a point and an exponent, or inf, infinity or nan in any case.
_NUMBER_TEXT = re.compile(
    r"[ \t]*[+-]?(?:(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?|inf(?:inity)?|nan)[ \t]*",
    re.IGNORECASE,
)


def mode_number(mode: Any) -> int:
    """The number of a mode given by name or number; ValueError otherwise."""
    if isinstance(mode, str):
        number = MODES.get(mode)
        if number is not None:
            return number
        if mode.isdigit() and 1 <= int(mode) <= 11:  # "3", as on the CLI
            return int(mode)
    elif isinstance(mode, numbers.Integral) and not isinstance(mode, bool):
        if 1 <= int(mode) <= 11:
            return int(mode)
    raise ValueError(f"unknown mode {mode!r} (modes: {_MODE_LIST})")


def mode_list(modes: Union[Mode, Iterable[Mode]]) -> Tuple[Tuple[str, ...], Tuple[int, ...]]:
    """Names and numbers of one mode or a sequence of modes, in order."""
    if isinstance(modes, (str, numbers.Integral)):
        modes = (modes,)
    numbers_ = tuple(mode_number(m) for m in modes)
    if not numbers_:
        raise ValueError(f"no modes given (modes: {_MODE_LIST})")
    names = tuple(_NAMES[n] for n in numbers_)
    for i, name in enumerate(names):
        if name in names[:i]:
            raise ValueError(f"mode {name!r} is given twice")
    return names, numbers_


def period_value(period: Any) -> int:
    """The period as an int32 of at least 2."""
    if type(period) is int and 2 <= period <= INT32_MAX:  # the usual case, fast
        return period
    if isinstance(period, bool) or not isinstance(period, numbers.Integral):
        raise TypeError(f"period must be an integer, got {period!r}")
    p = operator.index(period)
    if p < 2:
        raise ValueError(f"period must be at least 2, got {p}")
    if p > INT32_MAX:
        raise ValueError(f"period must be at most {INT32_MAX}, got {p}")
    return p


def deviations_value(deviations: Any) -> float:
    """The band width as a double that a float32 holds finitely."""
    kind = type(deviations)
    if kind is float or kind is int:  # the usual cases, fast
        k = float(deviations) if -_FLOAT32_OVERFLOW < deviations < _FLOAT32_OVERFLOW else math.inf
    else:
        k = _number(deviations)
        if k is None:
            raise TypeError(f"deviations must be a number, got {deviations!r}")
    if not -_FLOAT32_OVERFLOW < k < _FLOAT32_OVERFLOW:
        raise ValueError(
            f"deviations must be a finite 32-bit float, got {deviations!r}"
        )
    return k


def float32_series(series: Any, what: str = "series") -> npt.NDArray[np.float32]:
    """The series as a float32 C-contiguous 1-D array.

    A float32 C-contiguous array is returned as it is (no copy); numbers of
    other types are converted to float32, the module's input type. Missing
    values of pandas' nullable types become NaN. An array whose floats are
    not aligned (a view of a byte buffer at an odd offset) is copied.
    """
    if type(series) is np.ndarray and series.dtype is _F32 and series.ndim == 1:
        flags = series.flags
        if flags.c_contiguous and flags.aligned:
            return series
    arr = _as_numpy(series)
    if arr.ndim != 1:
        raise ValueError(
            f"{what} must be 1-D, got a {arr.ndim}-D array of shape {arr.shape}"
        )
    kind = arr.dtype.kind
    if kind in "fiu":
        return np.require(arr, dtype=_F32, requirements=("C", "A"))
    if kind == "O":
        return _objects_to_float32(arr, what)
    raise TypeError(f"{what} must hold numbers, got dtype {arr.dtype}")


def _as_numpy(series: Any) -> np.ndarray:
    if isinstance(series, np.ma.MaskedArray):
        if series.dtype.kind in "fiu":  # masked entries are missing: NaN
            return series.astype(_F32).filled(np.nan)
        return np.asarray(series)
    if isinstance(series, np.ndarray):
        return series
    dtype = getattr(series, "dtype", None)
    if (
        dtype is not None
        and not isinstance(dtype, np.dtype)
        and getattr(dtype, "kind", "O") in "iuf"
        and hasattr(series, "to_numpy")
    ):
        # pandas' nullable numbers (Int64, Float32, ...): pd.NA becomes NaN.
        return series.to_numpy(dtype=_F32, na_value=np.nan)
    return np.asarray(series)


def _number(v: Any) -> Union[float, None]:
    """A real number as a float (an infinity beyond the double range), or
    None: text, booleans, complex numbers and other objects are not numbers
    here, although float() takes some of them."""
    if isinstance(v, (str, bytes, bool, np.bool_, complex, np.complexfloating)):
        return None
    try:
        return float(v)
    except OverflowError:
        return math.inf if v > 0 else -math.inf
    except (TypeError, ValueError):
        return None


def _objects_to_float32(arr: np.ndarray, what: str) -> npt.NDArray[np.float32]:
    out = np.empty(arr.shape[0], dtype=np.float64)
    for i, v in enumerate(arr):
        number = _number(v)
        if number is None:
            if v is None or type(v).__name__ == "NAType":  # a missing value
                number = math.nan
            else:
                j, bad = _first_not_a_number(arr, i)
                raise TypeError(f"{what}: {bad!r} is not a number (position {j})")
        out[i] = number
    return out.astype(_F32)


def _first_not_a_number(arr: np.ndarray, start: int) -> Tuple[int, Any]:
    """The position and value of the first entry from `start` on that is not
    a number even as text: in a column that pandas read as text because of
    one bad cell, that cell rather than the first of the column."""
    for j in range(start, arr.shape[0]):
        v = arr[j]
        if v is None or type(v).__name__ == "NAType" or _number(v) is not None:
            continue
        if isinstance(v, str) and _NUMBER_TEXT.fullmatch(v):
            continue
        return j, v
    return start, arr[start]


def column_of(frame: Any, label: Any, what: str) -> Any:
    """The column `label` of the frame (see column_position)."""
    return frame.iloc[:, column_position(frame.columns, label, what)]


def column_position(columns: Any, label: Any, what: str) -> int:
    """The position of column `label`, found as the pavik command line finds
    columns: the one exact match, else, for text, the one match without
    regard to case (ASCII letters only). ValueError when there is none, when
    the label is there more than once, or when two match only in other
    cases."""
    names = list(columns)
    exact = [i for i, c in enumerate(names) if _same_label(c, label)]
    head = f"{what} column {label!r}"
    if len(exact) == 1:
        return exact[0]
    if len(exact) > 1:
        raise ValueError(
            f"{head} is there more than once: column {exact[0] + 1} and column {exact[1] + 1}"
        )
    loose = []
    if isinstance(label, str):
        want = label.translate(_ASCII_LOWER)
        loose = [i for i, c in enumerate(names) if isinstance(c, str) and c.translate(_ASCII_LOWER) == want]
    if len(loose) == 1:
        return loose[0]
    if len(loose) > 1:
        a, b = loose[:2]
        raise ValueError(
            f"{head} is ambiguous: {names[a]!r} (column {a + 1}) and {names[b]!r} (column {b + 1})"
        )
    there = ", ".join(repr(c) for c in names) or "none"
    raise ValueError(f"no {head} in the frame (columns: {there})")


def _same_label(a: Any, b: Any) -> bool:
    try:
        return bool(a == b)
    except (TypeError, ValueError):  # labels that do not compare as one bool
        return False


def check_frame(frame: Any, function: str) -> None:
    import pandas as pd

    if not isinstance(frame, pd.DataFrame):
        hint = ""
        if isinstance(frame, (pd.Series, np.ndarray)):
            hint = " (for one series use pavik.band_touch)"
        raise TypeError(
            f"{function} takes a pandas DataFrame, got {type(frame).__name__}{hint}"
        )

