"""The package as a user meets it: version, help, signatures."""

from __future__ import annotations

import importlib.metadata
import inspect
import pydoc
import re

import pytest

import pavik
from conftest import REPO


def test_version_is_the_projects():
    cmake = (REPO / "CMakeLists.txt").read_text()
    assert re.search(r"project\(PavikII VERSION ([0-9.]+)", cmake).group(1) == pavik.__version__


def test_help_explains_every_mode():
    text = pydoc.render_doc(pavik, renderer=pydoc.plaintext)
    for name, number in pavik.MODES.items():
        assert re.search(rf"\b{number}\s+``{re.escape(name)}``", text), name
    assert "NO_VALUE" in text and "0x7F7FC99E" in text


def test_public_functions_have_docstrings_and_type_hints():
    for name in ("band_touch", "levels", "screen", "Stream"):
        thing = getattr(pavik, name)
        assert len(inspect.getdoc(thing)) > 200, name
        target = thing.__init__ if inspect.isclass(thing) else thing
        hints = inspect.signature(target).parameters
        assert all(p.annotation is not inspect.Parameter.empty for p in hints.values() if p.name != "self"), name


def test_modes_are_the_tables():
    # src/modes.def is the one table of modes; the extension is compiled
    # from it, and this reads it as text.
    table = (REPO / "src" / "modes.def").read_text()
    rows = re.findall(r'^PAVIKII_MODE\((\d+), [A-Z_]+, "([^"]+)", "[^"]*"\)$', table, re.M)
    rows += re.findall(r'^PAVIKII_BAND\((\d+), "([^"]+)", "[^"]*"\)$', table, re.M)
    assert len(rows) == 15
    assert list(pavik.MODES.items()) == [(name, int(number)) for number, name in rows]
    with pytest.raises(ValueError, match=r"\(modes: upper, lower, .*, sum-squares, middle, band-upper, band-lower, percent-b, or 1 to 11, 101 to 104\)$"):
        pavik.band_touch([1.0], mode="nosuch")


def test_package_metadata_has_the_projects_version():
    cmake = (REPO / "CMakeLists.txt").read_text()
    assert importlib.metadata.version("pavik") == re.search(r"project\(PavikII VERSION ([0-9.]+)", cmake).group(1)
