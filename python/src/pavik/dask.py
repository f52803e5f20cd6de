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
import numbers
from typing import Any, Callable, Hashable, Iterable, List, Optional, Union

import dask.dataframe as dd
import numpy as np
import pandas as pd

from . import _frame
from ._checks import Mode, column_position

__all__ = ["levels", "screen"]


def levels(
    ddf: dd.DataFrame,
    column: Hashable = "close",
    *,
    by: Optional[Hashable] = None,
    date: Optional[Hashable] = None,
    order: str = "auto",
    single_series: bool = False,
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
        date=date,
        order=order,
        single_series=single_series,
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
    date: Optional[Hashable] = None,
    order: str = "auto",
    single_series: bool = False,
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
        date=date,
        order=order,
        single_series=single_series,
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
    if isinstance(by, list):  # the shuffle goes by one column's key
        raise ValueError(f"pavik.dask.{function} takes one by column, got a list of {len(by)}")
    by = ddf.columns[column_position(ddf.columns, by, "by")]  # its exact label
    row = _unused_name(ddf.columns, "__pavik_row__")
    key = _unused_name(list(ddf.columns) + [row], "__pavik_key__")
    numbered = ddf.assign(**{row: 1})
    numbered = numbered.assign(
        **{
            row: numbered[row].cumsum(),
            key: ddf[by].map_partitions(_shuffle_key, meta=_shuffle_key(ddf._meta[by])),
        }
    )
    shuffled = numbered.shuffle(on=key)
    return shuffled.map_partitions(_in_row_order, compute, [row, key], meta=meta)


def _in_row_order(
    part: pd.DataFrame, compute: Callable[[pd.DataFrame], pd.DataFrame], added: List[str]
) -> pd.DataFrame:
    """The pandas function on one partition, its rows back in input order."""
    ordered = part.sort_values(added[0], kind="stable").drop(columns=added)
    return compute(ordered)


def _shuffle_key(keys: pd.Series) -> pd.Series:
    """The keys in a form whose hash is the same for keys pd.factorize takes
    as one: the shuffle hashes floats by their bits (0.0 and -0.0 differ,
    and NaNs of different bits) and objects by their text (1 and 1.0
    differ). Distinct keys may share a form: they then share a partition,
    where the pandas function tells them apart."""
    kind = getattr(keys.dtype, "kind", "O")
    if kind == "f":
        values = keys.to_numpy(dtype=np.float64, na_value=np.nan) + 0.0  # -0.0 + 0.0 is 0.0
        return pd.Series(np.where(np.isnan(values), np.nan, values), index=keys.index)
    if keys.dtype == object and pd.api.types.infer_dtype(keys, skipna=False) != "string":
        return pd.Series([_object_key(v) for v in keys], index=keys.index, dtype=object)
    return keys  # text, integers, categories...: hashed as pandas compares them


def _object_key(v: Any) -> str:
    if pd.api.types.is_scalar(v) and pd.isna(v):
        return "missing"  # None, NaN, pd.NA, NaT: one key to pandas here
    if isinstance(v, numbers.Number):
        try:  # 1, 1.0, True, np.int8(1) and -0.0, 0.0 are equal keys
            return "number " + repr(complex(v) + 0.0)
        except (TypeError, ValueError, OverflowError):
            return "number"
    return str(v)


def _unused_name(columns: Iterable[Hashable], name: str) -> str:
    taken = set(columns)
    candidate, n = name, 0
    while candidate in taken:  # at most len(taken) tries, each of a short name
        n += 1
        candidate = f"{name}{n}"
    return candidate
