"""band_touch: one series in, one mode's values out."""

from __future__ import annotations

from typing import Optional

import numpy as np
import numpy.typing as npt

from . import _core
from ._checks import Mode, deviations_value, float32_series, mode_number, period_value
from ._period import warn_if_never_solvable


def band_touch(
    series: npt.ArrayLike,
    period: int = 20,
    deviations: float = 2.0,
    mode: Mode = "upper",
    *,
    raw: bool = False,
    out: Optional[npt.NDArray[np.float32]] = None,
) -> npt.NDArray[np.float32]:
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
        number 1 to 11.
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
    numpy.ndarray of float32, ``len(series)`` entries (``out`` if given).

    The computation runs with the GIL released: other threads may call at
    the same time.

    Examples
    --------
    >>> pavik.band_touch([10, 11, 12, 11, 13], period=3, deviations=1)
    array([      nan, 11.366025, 12.366025, 12.366025, 13.732051], dtype=float32)
    """
    values = float32_series(series)
    p = period_value(period)
    k = deviations_value(deviations)
    m = mode_number(mode)
    warn_if_never_solvable(p, k, stacklevel=2)
    return _core.band_touch(values, p, k, m, bool(raw), out)
