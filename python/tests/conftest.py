"""Shared fixtures: the conformance vectors, series to compute on and a
bitwise comparison in which any NaN matches any NaN."""

from __future__ import annotations

import os
from pathlib import Path

import numpy as np
import pytest

import vectors as vector_file

# The source tree, for the data files some tests read (the vectors' corpus
# rules, the examples' prices, the project's version): these tests' own
# checkout, or PAVIK_SOURCE when they run from a copy against an installed
# wheel. Only data is read from it: `pavik` is always the installed package.
REPO = Path(os.environ.get("PAVIK_SOURCE") or Path(__file__).resolve().parents[2])


def pytest_configure(config):
    # distributed 2022.12 on Debian's tornado says this when a cluster
    # starts. Set here so that it holds wherever these tests are copied.
    config.addinivalue_line("filterwarnings", "ignore:make_current is deprecated:DeprecationWarning")
    # Many cases use periods too short for their width on purpose (the
    # vectors, the edges); the tests of that warning catch it themselves.
    config.addinivalue_line("filterwarnings", "ignore:no position can have a level:UserWarning")


def same_bits(a: np.ndarray, b: np.ndarray) -> bool:
    """Equal float32 bit patterns, except that any NaN matches any NaN."""
    a = np.asarray(a, dtype=np.float32)
    b = np.asarray(b, dtype=np.float32)
    if a.shape != b.shape:
        return False
    both_nan = np.isnan(a) & np.isnan(b)
    return bool(np.all((a.view(np.uint32) == b.view(np.uint32)) | both_nan))


def random_walk(rng: np.random.Generator, n: int, level: float = 100.0, step: float = 0.01) -> np.ndarray:
    """Prices as float32: a geometric random walk from `level`."""
    return (level * np.exp(np.cumsum(rng.normal(0.0, step, n)))).astype(np.float32)


@pytest.fixture(scope="session")
def vectors():
    """The conformance vectors the native build writes (PAVIK_VECTORS, or
    build-tests/gcc/tests/vectors.bin in the repository)."""
    given = os.environ.get("PAVIK_VECTORS")
    path = Path(given) if given else REPO / "build-tests" / "gcc" / "tests" / "vectors.bin"
    if not path.exists():
        if given:
            pytest.fail(f"PAVIK_VECTORS={given}: no such file")
        pytest.skip(f"no conformance vectors at {path}: build the native tests first, or set PAVIK_VECTORS")
    return vector_file.read(path)


@pytest.fixture
def rng() -> np.random.Generator:
    return np.random.default_rng(20261214)
