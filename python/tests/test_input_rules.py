"""The table of input cases every surface reads alike (tests/input-rules/):
each file read with pandas.read_csv, as a user would, then given to
pavik.screen; the levels and warnings, or the error, must be the table's. Cases where
pandas.read_csv itself decides (blank lines, quoting, repeated names...)
are marked in the table and skipped here, with the reason."""

from __future__ import annotations

import json
import math
import warnings

import numpy as np
import pandas as pd
import pytest

import pavik
from conftest import REPO, same_bits

FOLDER = REPO / "tests" / "input-rules"
TABLE = json.loads((FOLDER / "cases.json").read_text(encoding="utf-8"))
CASES = [
    pytest.param(c, id=c["file"], marks=[pytest.mark.skip(reason=c["python"])] if "python" in c else [])
    for c in TABLE["cases"]
]


def run(case):
    """[(key, upper, lower)] of every series, in the order of first
    appearance, from screen; levels must give its last rows the same."""
    frame = pd.read_csv(FOLDER / case["file"])
    options = dict(
        column=case.get("column", "close"),
        by=case.get("by"),
        **case.get("options", {}),
        period=TABLE["period"],
        deviations=TABLE["deviations"],
        modes=("upper", "lower"),
    )
    every_row = pavik.levels(frame, **options)
    result = pavik.screen(frame, **options)
    for mode in ("upper", "lower"):
        assert same_bits(every_row.loc[result.index, mode], result[mode])
    keys = [""]
    if "by" in case:  # the column that matched, in whatever case
        by = case["by"].lower()
        keys = result[[c for c in frame.columns if c.lower() == by][0]].tolist()
    # A missing group-by value (an empty cell) is its own series, as the
    # empty text is on the command line.
    keys = ["" if isinstance(k, float) and math.isnan(k) else k for k in keys]
    return list(zip(keys, result["upper"], result["lower"]))


@pytest.mark.parametrize("case", CASES)
def test_reads_as_the_table_says(case):
    if "error" in case:
        with pytest.raises((ValueError, TypeError)) as caught:
            run(case)
        for word in case["error"]["words"]:
            assert word in str(caught.value)
        return
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        got = run(case)
    # levels and screen both run: each warning comes once from each.
    shown = sorted({str(w.message) for w in caught})
    if "warnings" not in case:
        assert shown == []
    for word in case.get("warnings", []):
        assert any(word in message for message in shown), f"{shown} lack {word!r}"
    assert [k for k, _, _ in got] == [k for k, _ in case["levels"]]
    for (key, upper, lower), (_, level) in zip(got, case["levels"]):
        want = np.float32(level)  # short decimals, exact in a float32
        for value in (upper, lower):
            value = np.float32(value)
            same = np.isnan(want) and np.isnan(value) or value.view(np.uint32) == want.view(np.uint32)
            assert same, f"series {key!r}: {value!r}, want {level}"
