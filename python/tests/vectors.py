"""Reads the conformance vector file that the native build writes.

Format, little-endian: "PVKV", uint32 version (1), uint32 case count; then
per case int32 period, uint32 deviations bits, int32 mode, int32 count,
int32 result, uint32 fill bits, float series[count], float out[count].
"""

from __future__ import annotations

import struct
from dataclasses import dataclass
from pathlib import Path
from typing import List

import numpy as np


@dataclass
class Case:
    period: int
    deviations: np.float32
    mode: int
    result: int
    fill: np.float32
    series: np.ndarray
    out: np.ndarray


def read(path: Path) -> List[Case]:
    data = Path(path).read_bytes()
    magic, version, count = struct.unpack_from("<4sII", data, 0)
    if magic != b"PVKV" or version != 1:
        raise ValueError(f"{path}: not a version 1 vector file (magic {magic!r}, version {version})")
    cases = []
    at = 12
    for index in range(count):
        period, k_bits, mode, n, result, fill_bits = struct.unpack_from("<iIiiiI", data, at)
        at += 24
        if n < 0 or at + 8 * n > len(data):
            raise ValueError(f"{path}: case {index} runs past the end of the file")
        series = np.frombuffer(data, dtype="<f4", count=n, offset=at).astype(np.float32)
        out = np.frombuffer(data, dtype="<f4", count=n, offset=at + 4 * n).astype(np.float32)
        at += 8 * n
        as_float = lambda bits: np.array([bits], dtype=np.uint32).view(np.float32)[0]
        cases.append(Case(period, as_float(k_bits), mode, result, as_float(fill_bits), series, out))
    if at != len(data):
        raise ValueError(f"{path}: {len(data) - at} bytes after the last case")
    return cases
