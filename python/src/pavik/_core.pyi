from typing import Any, List, Optional, Sequence, Tuple

import numpy as np
import numpy.typing as npt

__version__: str
NO_VALUE_BITS: int
MODE_TABLE: Tuple[Tuple[int, str, str], ...]

def no_level_possible(period: int, deviations: float, modes: Sequence[int]) -> bool: ...
def smallest_period_with_levels(deviations: float) -> Optional[int]: ...
def pavikii(
    series: npt.NDArray[np.float32],
    period: int,
    deviations: float,
    mode: int,
    out: npt.NDArray[np.float32],
) -> int: ...
def band_touch(
    series: npt.NDArray[np.float32],
    period: int,
    deviations: float,
    mode: int,
    raw: bool,
    out: Optional[npt.NDArray[np.float32]],
) -> npt.NDArray[np.float32]: ...
def band_touch_groups(
    values: npt.NDArray[np.float32],
    codes: Optional[npt.NDArray[np.int32]],
    groups: int,
    period: int,
    deviations: float,
    modes: List[int],
    raw: bool,
    last_only: bool,
) -> Tuple[npt.NDArray[np.float32], Optional[npt.NDArray[np.int64]]]: ...
def factorize(
    values: npt.NDArray[Any], nulls: Tuple[Any, ...]
) -> Optional[Tuple[npt.NDArray[np.int32], npt.NDArray[np.int64]]]: ...
def dates_increase(
    keys: npt.NDArray[Any], codes: Optional[npt.NDArray[np.int32]], groups: int
) -> bool: ...

HUGE_PAGE_ARRAYS: bool

class huge_page_arrays:
    def __enter__(self) -> None: ...
    def __exit__(self, *args: Any) -> None: ...

class Stream:
    def __init__(self, period: int, deviations: float, modes: List[int], raw: bool) -> None: ...
    def push(self, x: float) -> Tuple[float, ...]: ...
    def extend(self, entries: npt.NDArray[np.float32]) -> npt.NDArray[np.float32]: ...
    def reset(self) -> None: ...
    @property
    def size(self) -> int: ...
