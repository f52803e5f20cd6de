"""pavik on Dask DataFrames: universes too big for one process.

``pavik.dask.levels`` and ``pavik.dask.screen`` take a ``dask.dataframe``
and the arguments of :func:`pavik.levels` and :func:`pavik.screen`. Each
series' rows are brought to one partition (a shuffle on ``by``), put back in
row order there, and the pandas function runs on every partition, so every
value is bit for bit the one the pandas function gives on the whole frame.
The result is lazy, a ``dask.dataframe`` partitioned by ``by``: every
series' rows sit in one partition, in their order, under their index labels;
call ``.compute()`` for pandas, or write it out with ``.to_parquet()`` and
the like.

Row order across series is that of the shuffle. When the input's index
identifies its rows in order (``dd.from_pandas`` keeps the frame's index;
after ``dd.read_csv`` use ``set_index`` on a row or date column),
``.compute().sort_index()`` gives the frame's row order back.

Dask runs these graphs on whatever scheduler is active. To use a cluster of
the ``distributed`` package, create a client first::

    from distributed import Client, LocalCluster
    client = Client(LocalCluster(n_workers=4))       # this machine
    client = Client("tcp://scheduler-host:8786")     # or a running cluster

Every worker must be able to ``import pavik`` (install the package in the
workers' environment too). Without ``by`` the whole frame is one series and
goes to one partition.
"""

from __future__ import annotations

import functools
from typing import Any, Callable, Hashable, Iterable, Optional, Union

import dask.dataframe as dd
import pandas as pd

from . import _frame
from ._checks import Mode, column_position

__all__ = ["levels", "screen"]


def levels(
    ddf: dd.DataFrame,
    column: Hashable = "close",
    *,
    by: Optional[Hashable] = None,
    period: int = 20,
    deviations: float = 2.0,
    modes: Union[Mode, Iterable[Mode]] = _frame.LEVELS_MODES,
    raw: bool = False,
) -> dd.DataFrame:
    """:func:`pavik.levels` on a Dask DataFrame: the rows with one column
    per mode, partitioned by ``by`` (see the module's help)."""
    compute = functools.partial(
        _frame.levels,
        column=column,
        by=by,
        period=period,
        deviations=deviations,
        modes=modes,
        raw=raw,
    )
    return _per_series(ddf, by, compute, "levels")


def screen(
    ddf: dd.DataFrame,
    by: Optional[Hashable] = "symbol",
    *,
    column: Hashable = "close",
    period: int = 20,
    deviations: float = 2.0,
    modes: Union[Mode, Iterable[Mode]] = _frame.SCREEN_MODES,
    raw: bool = False,
) -> dd.DataFrame:
    """:func:`pavik.screen` on a Dask DataFrame: the last row of each series
    with its levels, one row per series, in no particular order across
    partitions."""
    compute = functools.partial(
        _frame.screen,
        by=by,
        column=column,
        period=period,
        deviations=deviations,
        modes=modes,
        raw=raw,
    )
    return _per_series(ddf, by, compute, "screen")


def _per_series(
    ddf: Any,
    by: Optional[Hashable],
    compute: Callable[[pd.DataFrame], pd.DataFrame],
    function: str,
) -> dd.DataFrame:
    if not isinstance(ddf, dd.DataFrame):
        raise TypeError(
            f"pavik.dask.{function} takes a dask DataFrame, got {type(ddf).__name__}"
        )
    # On the empty frame that describes the partitions: checks every argument
    # now, and gives the result's columns and types.
    meta = compute(ddf._meta)
    if by is None:
        return ddf.repartition(npartitions=1).map_partitions(compute, meta=meta)
    by = ddf.columns[column_position(ddf.columns, by, "by")]  # its exact label
    row = _unused_name(ddf.columns, "__pavik_row__")
    numbered = ddf.assign(**{row: 1})
    numbered = numbered.assign(**{row: numbered[row].cumsum()})
    shuffled = numbered.shuffle(on=by)
    return shuffled.map_partitions(_in_row_order, compute, row, meta=meta)


def _in_row_order(
    part: pd.DataFrame, compute: Callable[[pd.DataFrame], pd.DataFrame], row: str
) -> pd.DataFrame:
    """The pandas function on one partition, its rows back in input order."""
    ordered = part.sort_values(row, kind="stable").drop(columns=row)
    return compute(ordered)


def _unused_name(columns: Iterable[Hashable], name: str) -> str:
    taken = set(columns)
    while name in taken:
        name += "_"
    return name
