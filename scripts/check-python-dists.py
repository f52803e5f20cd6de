#!/usr/bin/env python3
"""Checks the Python package's sdist and wheel in DIST-DIR against this
checkout: their names carry the project's version (and the wheel this
interpreter's and platform's tags), the sdist holds every file the build
needs and none of the parts it does not, and both carry the licence.

    check-python-dists.py DIST-DIR
"""

from __future__ import annotations

import re
import sys
import sysconfig
import tarfile
import zipfile
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[1]
# What a wheel build reads: the library's sources and CMake files, the
# extension and the package.
NEEDED_FOLDERS = ("include", "src", "cmake", "python/ext", "python/src")
NEEDED_FILES = ("CMakeLists.txt", "pyproject.toml", "LICENSE", "README.md", "python/CMakeLists.txt", "python/README.md")
# The parts of the repository a wheel build never reads.
UNWANTED_FOLDERS = ("tests", "tools", "bench", "js", "web", "examples", "docs", "scripts")


def project_version() -> str:
    text = (SOURCE / "CMakeLists.txt").read_text()
    return re.search(r"project\(PavikII VERSION ([0-9.]+)", text).group(1)


def files_under(folder: str) -> set[str]:
    root = SOURCE / folder
    return {p.relative_to(SOURCE).as_posix() for p in root.rglob("*") if p.is_file() and "__pycache__" not in p.parts}


def check_sdist(path: Path, version: str, errors: list[str]) -> None:
    prefix = f"pavik-{version}/"
    with tarfile.open(path) as archive:
        names = {m.name[len(prefix):] for m in archive.getmembers() if m.isfile() and m.name.startswith(prefix)}
        licence = archive.extractfile(prefix + "LICENSE").read() if "LICENSE" in names else b""
    needed = set(NEEDED_FILES).union(*(files_under(f) for f in NEEDED_FOLDERS))
    errors += [f"{path.name} lacks {name}" for name in sorted(needed - names)]
    errors += [f"{path.name} holds {name}" for name in sorted(names) if name.split("/")[0] in UNWANTED_FOLDERS]
    if licence != (SOURCE / "LICENSE").read_bytes():
        errors.append(f"{path.name}: LICENSE is not the project's")


def check_wheel(path: Path, version: str, errors: list[str]) -> None:
    interpreter = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = re.sub(r"[-.]", "_", sysconfig.get_platform())
    expected = f"pavik-{version}-{interpreter}-{interpreter}-{platform}.whl"
    if path.name != expected:
        errors.append(f"wheel is named {path.name}, not {expected}")
    info = f"pavik-{version}.dist-info/"
    with zipfile.ZipFile(path) as archive:
        names = set(archive.namelist())
        licences = [n for n in names if n.startswith(info) and n.rsplit("/", 1)[-1] == "LICENSE"]
        licence = archive.read(licences[0]) if licences else b""
        metadata = archive.read(info + "METADATA").decode() if info + "METADATA" in names else ""
    for name in ("__init__.py", "_frame.py", "dask.py", "py.typed"):
        if f"pavik/{name}" not in names:
            errors.append(f"{path.name} lacks pavik/{name}")
    if not any(re.fullmatch(r"pavik/_core\..*\.so", n) for n in names):
        errors.append(f"{path.name} lacks the extension pavik/_core")
    if licence != (SOURCE / "LICENSE").read_bytes():
        errors.append(f"{path.name} lacks the project's LICENSE in {info}")
    if not re.search(r"^License: MIT$", metadata, re.M):
        errors.append(f"{path.name}: METADATA does not say License: MIT")
    if not re.search(rf"^Version: {re.escape(version)}$", metadata, re.M):
        errors.append(f"{path.name}: METADATA does not say Version: {version}")


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    dist = Path(sys.argv[1])
    version = project_version()
    sdists, wheels = sorted(dist.glob("*.tar.gz")), sorted(dist.glob("*.whl"))
    errors: list[str] = []
    if [p.name for p in sdists] != [f"pavik-{version}.tar.gz"] or len(wheels) != 1:
        errors.append(f"{dist}: expected pavik-{version}.tar.gz and one wheel, found {sorted(p.name for p in dist.iterdir())}")
    else:
        check_sdist(sdists[0], version, errors)
        check_wheel(wheels[0], version, errors)
    for error in errors:
        print(f"check-python-dists: {error}", file=sys.stderr)
    if not errors:
        print(f"check-python-dists: {sdists[0].name} and {wheels[0].name} as expected")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
