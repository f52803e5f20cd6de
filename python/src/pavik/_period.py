"""The warning for a period and width that leave no position a level."""

from __future__ import annotations

from typing import Sequence

import numpy as np

from . import _core
from ._order import warn


def warn_if_never_solvable(period: int, deviations: float, modes: Sequence[int]) -> None:
    """Warns (UserWarning, at the user's line) when one of the modes
    (numbers) gives touch levels and k^2 >= N - 1 by the module's own
    arithmetic: those levels are then all markers (NaN), which is easy to
    take for a bug. The other modes and the classic bands keep their
    values, and alone give no warning."""
    if not _core.no_level_possible(period, deviations, list(modes)):
        return
    k = float(np.float32(deviations))
    smallest = _core.smallest_period_with_levels(deviations)
    tail = "no period has levels" if smallest is None else f"the smallest period that has levels is {smallest}"
    warn(f"no position can have a level: k\u00b2 ({k * k:.9g}) \u2265 N \u2212 1 ({period - 1}); {tail}")
