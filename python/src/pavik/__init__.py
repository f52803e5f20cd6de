"""pavik: band-touch levels with the PavikII module's exact bits.

For every position i of a price series, the price the next entry (i + 1)
would have to take to land exactly on the upper or the lower Bollinger band:
the mean of ``period`` entries (the ``period - 1`` latest up to i, and that
next entry itself) plus or minus ``deviations`` population standard
deviations. The values are the module's own, bit for bit: the computation is
the module's C++ code, compiled with its exactness options, on float32 input.

Functions
---------
band_touch(series, period=20, deviations=2.0, mode="upper", *, raw=False)
    One series (any 1-D array-like) in, a float32 array out; a list of
    modes gives one column per mode; a pandas Series gives pandas back.
levels(frame, column="close", *, by=None, date=None, order="auto", ...)
    A pandas DataFrame in, the frame with one column per mode out; with
    ``by="symbol"`` each symbol's rows form their own series. Where the
    rows' dates are known, each series must run oldest-first (a wholly
    newest-first one is read oldest-first, with a warning).
screen(frame, by="symbol", ...)
    The last row of each series with tomorrow's levels (upper, lower,
    upper-pct, lower-pct).
Stream(period=20, deviations=2.0, modes=("upper", "lower"))
    One entry at a time (``push(x)``), for live data.
pavik.dask.levels, pavik.dask.screen
    The same on Dask DataFrames, on a ``distributed`` cluster if one is
    active (``import pavik.dask``).

Modes
-----
``out[i]`` belongs to ``series[i]`` and is about the next entry. Let S and Q
be the sum and the sum of squares of the known window (the ``period - 1``
entries up to i), N the period, k the deviations, x the next entry. The
touch values are the roots r+ >= r- of a*x**2 + b*x + c = 0, with
a = (N-1)**2 - (N-1)*k**2, b = 2*S*(k**2 + 1 - N), c = (1 + k**2)*S**2 -
N*k**2*Q and the discriminant D = b**2 - 4*a*c.

{modes}

Modes are given by name or number. The first ``period - 2`` entries (the
warm-up), and in modes 1 to 4 the positions without a touch value (D < 0,
e.g. with deviations**2 > period - 1), hold the module's no-value marker:
NaN by default, or with ``raw=True`` the marker itself, ``NO_VALUE``
(3.3999999521443642e38, float32 bits 0x7F7FC99E). NaN or infinite entries
give no touch value while they are in the window.

Errors
------
ValueError: a period below 2, an unknown mode, a series that is not 1-D, a
frame without the column or the ``by`` column, a non-finite deviations,
rows whose dates go back and forth, several series read as one (a frame
whose dates repeat while its symbol column varies, without ``by``).
TypeError: data that are not numbers, arguments of the wrong type.
"""

from __future__ import annotations

import importlib
from typing import Any

import numpy as np

from . import _core
from ._array import band_touch
from ._checks import MODES, Mode
from ._frame import levels, screen
from ._stream import Stream

__version__: str = _core.__version__


def _modes_table() -> str:
    """The docstring's table of modes, from the module's one table."""
    name_width = max(len(name) for _, name, _ in _core.MODE_TABLE) + 4
    rule = f"====  {'=' * name_width}  {'=' * 52}"
    rows = [f"{number:>3}   {'``' + name + '``':<{name_width}}  {meaning}" for number, name, meaning in _core.MODE_TABLE]
    return "\n".join([rule, f" no.  {'name':<{name_width}}  value", rule, *rows, rule])


__doc__ = __doc__.replace("{modes}", _modes_table())

NO_VALUE: np.float32 = np.array([_core.NO_VALUE_BITS], dtype=np.uint32).view(np.float32)[0]
"""The module's no-value marker, float32 bits 0x7F7FC99E (3.3999999521443642e38)."""

__all__ = [
    "MODES",
    "NO_VALUE",
    "Mode",
    "Stream",
    "__version__",
    "band_touch",
    "levels",
    "screen",
]


def __getattr__(name: str) -> Any:
    # pavik.dask imports Dask, which is slow and optional: only on first use.
    if name == "dask":
        return importlib.import_module(".dask", __name__)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
