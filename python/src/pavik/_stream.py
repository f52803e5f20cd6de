"""Stream: one entry at a time, for live data."""

from __future__ import annotations

from typing import Any, Dict, Iterable, Tuple, Union

import numpy as np
import numpy.typing as npt

from . import _core
from ._period import warn_if_never_solvable
from ._checks import (
    Mode,
    deviations_value,
    entry_float32,
    float32_series,
    mode_list,
    period_value,
    shown,
)


class Stream:
    """A series fed one entry at a time.

    ``push(x)`` takes the next entry and returns that position's values, one
    per mode: bit for bit what :func:`pavik.band_touch` gives at the same
    position of the whole series so far. For live data, where recomputing
    the whole history at every tick is wasteful; each push costs the same
    whatever the history's length, and the stream keeps only the last
    ``period - 1`` entries.

    Parameters
    ----------
    period, deviations
        As for :func:`pavik.band_touch`.
    modes
        One mode or a sequence of modes, by name or number; the values come
        back in this order.
    raw
        False: the no-value marker comes back as NaN; True: as the module
        stores it (``pavik.NO_VALUE``).

    Examples
    --------
    >>> s = pavik.Stream(period=3, deviations=1, modes=("upper", "lower"))
    >>> s.push(10.0)
    (nan, nan)
    >>> upper, lower = s.push(11.0)  # 11.366025..., 9.633975...

    A stream may be used from several threads: its calls take turns.

    ``copy.copy`` and ``copy.deepcopy`` give an independent stream in the
    same state; a pickled stream, unpickled, goes on bit for bit where it
    was (its running sums and last entries are in the pickle).
    """

    __slots__ = ("_engine", "_names", "_period", "_deviations", "_raw")

    def __init__(
        self,
        period: int = 20,
        deviations: float = 2.0,
        modes: Union[Mode, Iterable[Mode]] = ("upper", "lower"),
        *,
        raw: bool = False,
    ) -> None:
        self._period = period_value(period)
        k = deviations_value(deviations)
        self._names, numbers = mode_list(modes)
        warn_if_never_solvable(self._period, k, numbers)
        self._raw = bool(raw)
        self._engine = _core.Stream(self._period, k, list(numbers), self._raw)
        self._deviations = float(np.float32(k))

    def push(self, x: float) -> Tuple[float, ...]:
        """Takes the next entry, one entry as :func:`pavik.band_touch` takes
        it (a real number, rounded to float32; None or ``pd.NA`` as a missing
        value, NaN); returns the values of its position, one per mode, in the
        order of ``modes``."""
        value = entry_float32(x)
        if value is None:
            raise TypeError(f"push takes a number, got a non-numeric value {shown(x)}")
        return self._engine.push(value)

    def extend(self, entries: npt.ArrayLike) -> npt.NDArray[np.float32]:
        """Takes the entries in order, as ``push`` one by one would (for
        history before live data, say); returns their values as a float32
        array with one row per entry and one column per mode."""
        return self._engine.extend(float32_series(entries, "entries"))

    def reset(self) -> None:
        """Forgets every entry taken; period, deviations and modes stay."""
        self._engine.reset()

    def __copy__(self) -> "Stream":
        twin = Stream.__new__(Stream)
        twin._period = self._period
        twin._deviations = self._deviations
        twin._names = self._names
        twin._raw = self._raw
        twin._engine = self._engine.copy()
        return twin

    def __deepcopy__(self, memo: Dict[int, Any]) -> "Stream":
        return self.__copy__()  # nothing in a stream is shared but the engine

    def __reduce__(self) -> Tuple[Any, ...]:
        s, q, nans, up, down, taken, ring, band, peaks = self._engine.state()
        state = (s, q, nans, up, down, taken, ring.astype("<f4").tobytes(), band, peaks)
        settings = (self._period, self._deviations, self._names, self._raw)
        return (_unpickle, (settings, state))

    def __len__(self) -> int:
        """The number of entries taken so far."""
        return self._engine.size

    @property
    def period(self) -> int:
        return self._period

    @property
    def deviations(self) -> float:
        """The band width as the module takes it: a float32 value."""
        return self._deviations

    @property
    def modes(self) -> Tuple[str, ...]:
        """The modes' names, in the order of the values ``push`` returns."""
        return self._names

    @property
    def raw(self) -> bool:
        return self._raw

    def __repr__(self) -> str:
        return (
            f"Stream(period={self._period}, deviations={self._deviations!r}, "
            f"modes={self._names!r}, raw={self._raw}) with {len(self)} entries"
        )


def _unpickle(settings: Tuple[Any, ...], state: Tuple[Any, ...]) -> Stream:
    """A pickled stream: its settings checked as the constructor checks
    them, its state as the engine checks it."""
    period, deviations, modes, raw = settings
    stream = Stream(period, deviations, modes, raw=raw)
    if len(state) == 8:
        # Pickled before the peaks were kept: unknown, so the next slide of
        # each window sums it afresh.
        state = tuple(state) + ((float("inf"), float("inf")),)
    s, q, nans, up, down, taken, ring, band, peaks = state
    if not isinstance(ring, bytes) or len(ring) % 4:
        raise ValueError("a pickled Stream's ring must be float32 bytes")
    entries = np.frombuffer(ring, dtype="<f4").astype(np.float32)
    band_s, band_q, band_nans, band_up, band_down = band
    band = (float(band_s), float(band_q), int(band_nans), int(band_up), int(band_down))
    peak, band_peak = peaks
    peaks = (float(peak), float(band_peak))
    stream._engine.restore(float(s), float(q), int(nans), int(up), int(down), int(taken), entries, band, peaks)
    return stream
