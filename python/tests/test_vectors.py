"""Replays the conformance vectors: every recorded call through the package,
compared with the native build's output bit for bit."""

from __future__ import annotations

import numpy as np

import pavik
from pavik import _core

from conftest import same_bits


def replay(case) -> list:
    """What went wrong with one recorded call (nothing: an empty list)."""
    problems = []
    # The exported function as the C library takes it: any period and mode,
    # the result code, untouched entries keeping the fill.
    out = np.full(len(case.series), case.fill, dtype=np.float32)
    result = _core.pavikii(case.series, case.period, float(case.deviations), case.mode, out)
    if result != case.result:
        problems.append(f"result {result}, recorded {case.result}")
    if not same_bits(out, case.out):
        problems.append("PavikII's output differs")
    # The public API wherever it takes the arguments: period >= 2, modes 1-11.
    if case.period >= 2 and 1 <= case.mode <= 11:
        out = np.full(len(case.series), case.fill, dtype=np.float32)
        got = pavik.band_touch(case.series, case.period, case.deviations, case.mode, raw=True, out=out)
        if got is not out or not same_bits(out, case.out):
            problems.append("band_touch(raw=True) differs")
        stream = pavik.Stream(case.period, case.deviations, case.mode, raw=True)
        if not same_bits(stream.extend(case.series)[:, 0], case.out):
            problems.append("Stream differs")
    return problems


def test_every_recorded_call_gives_the_recorded_bits(vectors, capsys):
    failed = []
    for index, case in enumerate(vectors):
        problems = replay(case)
        if problems:
            failed.append(
                f"case {index} (period {case.period}, deviations {case.deviations}, "
                f"mode {case.mode}, count {len(case.series)}): " + "; ".join(problems)
            )
    with capsys.disabled():
        print(f"\nconformance vectors, replayed in Python ({len(vectors)} calls):")
        print(f"{len(vectors) - len(failed)} passed, {len(failed)} failed")
    assert not failed, "\n".join(failed[:20])


def test_the_vectors_cover_every_mode_and_the_edges(vectors):
    modes = {c.mode for c in vectors}
    assert set(range(1, 12)) <= modes
    assert any(c.period < 2 for c in vectors)
    assert any(c.period > 46341 for c in vectors)
    assert any(np.isinf(c.series).any() for c in vectors)
    assert any(np.isnan(c.series).any() for c in vectors)
