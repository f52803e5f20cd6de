"""Argument checks and conversions shared by every entry point.

Each function takes what a user passed and returns what the extension takes
(a float32 C-contiguous 1-D array, an int32 period, a finite float32 width,
mode numbers of the table), or raises ValueError/TypeError saying what is wrong.
"""

from __future__ import annotations

import decimal
import math
import numbers
import operator
import re
import string
import struct
from types import MappingProxyType
from typing import Any, Iterable, Mapping, Optional, Set, Tuple, Union

import numpy as np
import numpy.typing as npt

from . import _core

Mode = Union[str, int]
"""A mode by name (``"upper"``) or number (``1``)."""

MODES: Mapping[str, int] = MappingProxyType(
    {name: number for number, name, _ in _core.MODE_TABLE}
)
"""Mode numbers by name, in order: the module's table of modes, as the
extension is compiled from it."""
_NAMES = {number: name for name, number in MODES.items()}


def _number_runs(numbers_: Iterable[int]) -> str:
    """Consecutive numbers as runs: "1 to 11, 101 to 104"."""
    runs: list = []
    for n in numbers_:
        if runs and runs[-1][1] + 1 == n:
            runs[-1][1] = n
        else:
            runs.append([n, n])
    return ", ".join(f"{first} to {last}" for first, last in runs)


_MODE_LIST = ", ".join(MODES) + f", or {_number_runs(MODES.values())}"
_MODE_DIGITS = {str(number): number for number in MODES.values()}

INT32_MAX = 2**31 - 1
_F32 = np.dtype(np.float32)

_ASCII_LOWER = str.maketrans(string.ascii_uppercase, string.ascii_lowercase)
# A number as the command line reads a cell: spaces and tabs around, a sign,
# digits with a point and an exponent, or inf, infinity or nan in any case.
# Every text has one way to match, so no input makes it backtrack.
_NUMBER_TEXT = re.compile(
    r"[ \t]*[+-]?(?:(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?|inf(?:inity)?|nan)[ \t]*",
    re.IGNORECASE,
)


def mode_number(mode: Any) -> int:
    """The number of a mode given by name or number; ValueError otherwise."""
    if isinstance(mode, str):
        number = MODES.get(mode)
        if number is not None:
            return number
        number = _MODE_DIGITS.get(mode)  # "3", as on the CLI
        if number is not None:
            return number
    elif isinstance(mode, numbers.Integral) and not isinstance(mode, bool):
        if int(mode) in _NAMES:
            return int(mode)
    raise ValueError(f"unknown mode {shown(mode)} (modes: {_MODE_LIST})")


def mode_list(modes: Union[Mode, Iterable[Mode]]) -> Tuple[Tuple[str, ...], Tuple[int, ...]]:
    """Names and numbers of one mode or a sequence of modes, in order."""
    if type(modes) is str and modes in MODES:  # the usual case, fast
        return (modes,), (MODES[modes],)
    if isinstance(modes, str) or not isinstance(modes, Iterable):
        modes = (modes,)  # one mode, or a value mode_number refuses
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
        raise TypeError(f"period must be an integer, got {shown(period)}")
    p = operator.index(period)
    if p < 2:
        raise ValueError(f"period must be at least 2, got {shown(p)}")
    if p > INT32_MAX:
        raise ValueError(f"period must be at most {INT32_MAX}, got {shown(p)}")
    return p


def deviations_value(deviations: Any) -> float:
    """The band width as the float32 nearest to it (held in a double); a
    width that rounds to an infinite float32, or NaN, is refused."""
    k = number_float32(deviations)
    if k is None:
        raise TypeError(f"deviations must be a number, got {shown(deviations)}")
    if not math.isfinite(k):
        raise ValueError(
            f"deviations must be a finite 32-bit float, got {shown(deviations)}"
        )
    return k


def float32_series(series: Any, what: str = "series") -> npt.NDArray[np.float32]:
    """The series as a float32 C-contiguous 1-D array.

    A float32 C-contiguous array is returned as it is (no copy); numbers of
    other types are converted to float32, the module's input type, each with
    one rounding to nearest. Missing values (None, pandas' NA) become NaN.
    An array whose floats are not aligned (a view of a byte buffer at an odd
    offset) is copied.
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
        # numpy's casts round once: double, long double and 64-bit integers
        # go to float32 directly (the C conversions), never through another
        # float type.
        with np.errstate(over="ignore"):
            return np.require(arr, dtype=_F32, requirements=("C", "A"))
    if kind == "O":
        return _objects_to_float32(arr, what)
    raise TypeError(f"{what} must hold numbers, got dtype {arr.dtype}")


def _as_numpy(series: Any) -> np.ndarray:
    if isinstance(series, np.ma.MaskedArray):
        if series.dtype.kind in "fiu":  # masked entries are missing: NaN
            with np.errstate(over="ignore"):
                return series.astype(_F32).filled(np.nan)
        return np.asarray(series)
    if isinstance(series, np.ndarray):
        return series
    if isinstance(series, (list, tuple)):
        return _list_to_numpy(series)
    dtype = getattr(series, "dtype", None)
    if (
        dtype is not None
        and not isinstance(dtype, np.dtype)
        and getattr(dtype, "kind", "O") in "iuf"
        and hasattr(series, "to_numpy")
    ):
        return _nullable_to_float32(series, dtype)
    return np.asarray(series)


def _list_to_numpy(items: Union[list, tuple]) -> np.ndarray:
    """A list as numpy takes it, unless numpy would change its numbers on the
    way: it reads [True, 1.5] as [1.0, 1.5] and [2**60 + 1, 0.5] as doubles
    (a first rounding). Such lists are read entry by entry instead."""
    arr = np.asarray(items)
    if arr.ndim != 1 or arr.dtype.kind not in "fiu":
        return arr
    types = set(map(type, items))
    if types <= _PLAIN_NUMBERS and (arr.dtype.kind != "f" or _ints_exact_in_double(items, types)):
        return arr
    objects = np.empty(len(items), dtype=object)
    objects[:] = items
    return objects


def _ints_exact_in_double(values: Iterable[Any], types: Set[type]) -> bool:
    if int not in types:
        return True
    return all(-_DOUBLE_EXACT <= v <= _DOUBLE_EXACT for v in values if type(v) is int)


def _nullable_to_float32(series: Any, dtype: Any) -> npt.NDArray[np.float32]:
    """pandas' nullable numbers (Int64, Float32, ...) as float32, pd.NA as
    NaN: the values in their own numpy type first, so that the conversion
    to float32 rounds once."""
    import pandas as pd

    values = series.to_numpy(dtype=dtype.numpy_dtype, na_value=0)
    with np.errstate(over="ignore"):
        out = np.asarray(values, dtype=_F32).copy()
    out[np.asarray(pd.isna(series), dtype=bool)] = np.nan
    return out


# Types whose values numpy converts to float32 with one rounding.
_PLAIN_NUMBERS = frozenset((float, int, np.float64, np.float32, np.float16))
_PLAIN_OR_NONE = _PLAIN_NUMBERS | {type(None)}
# Integers up to this magnitude are exact in a double.
_DOUBLE_EXACT = 2**53
_PACK_FLOAT32 = struct.Struct("f")


def _round_float32(v: float) -> float:
    """The float32 nearest to the double v (C's conversion, ties to even)."""
    try:
        return _PACK_FLOAT32.unpack(_PACK_FLOAT32.pack(v))[0]
    except OverflowError:  # beyond the largest float32's rounding range
        return math.copysign(math.inf, v)


def _ratio_float32(numerator: int, denominator: int) -> float:
    """The float32 nearest to numerator / denominator (denominator > 0),
    ties to even, exactly: no intermediate double."""
    if numerator == 0:
        return 0.0
    sign = -1.0 if numerator < 0 else 1.0
    n = abs(numerator)
    d = denominator
    # The value as q * 2**e with a 24-bit q; subnormals keep e at -149.
    e = n.bit_length() - d.bit_length() - 24
    if (n >> e if e >= 0 else n << -e) >= (d << 24):
        e += 1
    e = max(e, -149)
    if e > 104:  # at least 2**128: no float32 is near
        return sign * math.inf
    top, bottom = (n, d << e) if e >= 0 else (n << -e, d)
    q, r = divmod(top, bottom)
    if 2 * r > bottom or (2 * r == bottom and q & 1):
        q += 1
    if q.bit_length() + e > 128:  # rounded up to 2**128
        return sign * math.inf
    return sign * math.ldexp(q, e)


def number_float32(v: Any) -> Optional[float]:
    """The float32 nearest to the real number v (one rounding, ties to even),
    held exactly in a Python float; None when v is not a real number.

    Real numbers are Python's int and float, numpy's integer and floating
    scalars, fractions and decimals. Booleans, text, complex numbers and
    arrays are not, although float() takes some of them."""
    kind = type(v)
    if kind is float:
        return _round_float32(v)
    if kind is int:
        if -_DOUBLE_EXACT <= v <= _DOUBLE_EXACT:
            return _round_float32(float(v))
        return _ratio_float32(v, 1)
    if isinstance(v, (bool, np.bool_)):
        return None
    if isinstance(v, np.floating):
        with np.errstate(over="ignore"):
            return float(np.float32(v))  # long double too: one C conversion
    if isinstance(v, numbers.Integral):
        return _ratio_float32(int(v), 1)
    if isinstance(v, numbers.Rational):
        return _ratio_float32(int(v.numerator), int(v.denominator))
    if isinstance(v, decimal.Decimal):
        return _decimal_float32(v)
    if isinstance(v, numbers.Real):
        try:
            f = float(v)
        except (TypeError, ValueError, OverflowError):
            return None
        if not math.isfinite(f) or isinstance(v, float):
            return _round_float32(f)
        try:  # the exact value, where the type gives it
            ratio = v.as_integer_ratio()
        except (AttributeError, TypeError, ValueError, OverflowError):
            return _round_float32(f)
        return _ratio_float32(int(ratio[0]), int(ratio[1]))
    return None


def _decimal_float32(v: decimal.Decimal) -> Optional[float]:
    if v.is_snan():
        return None  # float() refuses it too
    if not v.is_finite():
        return float(v)
    # Far beyond float32's range the exact ratio would be a huge integer
    # (Decimal("1e999999999")): the rounding is known without it.
    if v.adjusted() >= 39:  # at least 1e39: beyond the largest float32
        return -math.inf if v.is_signed() else math.inf
    if v.adjusted() < -46:  # below 1e-46: under half the least float32
        return -0.0 if v.is_signed() else 0.0
    return _ratio_float32(*v.as_integer_ratio())


def is_missing(v: Any) -> bool:
    """None or pandas' NA: a missing entry, NaN in the series."""
    return v is None or type(v).__name__ == "NAType"


def entry_float32(v: Any) -> Optional[float]:
    """One entry of a series as the module takes it: a real number rounded
    to float32 (see number_float32), NaN for a missing value, None for
    anything else."""
    f = number_float32(v)
    if f is None and is_missing(v):
        return math.nan
    return f


def _objects_to_float32(arr: np.ndarray, what: str) -> npt.NDArray[np.float32]:
    types = set(map(type, arr))
    if types <= _PLAIN_OR_NONE and _ints_exact_in_double(arr, types):
        # Each value exact in a double, which numpy rounds once; None is NaN.
        if type(None) in types:
            arr = np.where(np.equal(arr, None), np.nan, arr)
        return arr.astype(np.float64).astype(_F32)
    out = np.empty(arr.shape[0], dtype=np.float64)
    for i, v in enumerate(arr):
        number = entry_float32(v)
        if number is None:
            j, bad = _first_not_a_number(arr, i)
            raise TypeError(f"{what}: {shown(bad)} is not a number (position {j})")
        out[i] = number
    return out.astype(_F32)  # exact: every value is a float32 already


def shown(value: Any, limit: int = 60) -> str:
    """repr(value) for a message, cut to about `limit` characters with an
    ellipsis, so that a huge value stays readable."""
    if isinstance(value, int) and value.bit_length() > 4 * limit:
        # repr is slow on a huge integer, and refused beyond 4300 digits.
        return f"an integer of {value.bit_length()} bits"
    try:
        text = repr(value)
    except Exception:  # a broken __repr__ must not hide the real error
        text = f"<{type(value).__name__} object>"
    if len(text) > limit:
        text = text[:limit] + "\u2026"
    return text


def list_names(names: Iterable[Any], limit: int = 10) -> str:
    """"'a', 'b', 'c'" for messages: at most `limit` names, each shown(),
    then "and N more"."""
    names = list(names)
    listed = ", ".join(shown(n, 40) for n in names[:limit]) or "none"
    if len(names) > limit:
        listed += f" and {len(names) - limit} more"
    return listed


def _first_not_a_number(arr: np.ndarray, start: int) -> Tuple[int, Any]:
    """The position and value of the first entry from `start` on that is not
    a number even as text: in a column that pandas read as text because of
    one bad cell, that cell rather than the first of the column."""
    for j in range(start, arr.shape[0]):
        v = arr[j]
        if entry_float32(v) is not None:
            continue
        if isinstance(v, str) and _NUMBER_TEXT.fullmatch(v):
            continue
        return j, v
    return start, arr[start]


def column_of(frame: Any, label: Any, what: str) -> Any:
    """The column `label` of the frame (see column_position)."""
    return frame.iloc[:, column_position(frame.columns, label, what)]


def column_position(columns: Any, label: Any, what: str, levels: Iterable[Any] = ()) -> int:
    """The position of column `label`, found as the pavik command line finds
    columns: the one exact match, else, for text, the one match without
    regard to case (ASCII letters only). ValueError when there is none, when
    the label is there more than once, or when two match only in other
    cases. `levels`, the index levels that could have been meant, are listed
    after the columns in the message for a missing column."""
    names = list(columns)
    exact = [i for i, c in enumerate(names) if same_label(c, label)]
    head = f"{what} column {shown(label)}"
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
            f"{head} is ambiguous: {shown(names[a])} (column {a + 1}) and {shown(names[b])} (column {b + 1})"
        )
    levels = list(levels)
    also = f"; index levels: {list_names(levels)}" if levels else ""
    raise ValueError(f"no {head} in the frame (columns: {list_names(names)}{also})")


def same_label(a: Any, b: Any) -> bool:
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

