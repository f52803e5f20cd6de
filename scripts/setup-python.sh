#!/usr/bin/env bash
# Installs what the Python package `pavik` needs to build, run and be tested,
# from Debian's packages only: the interpreter and venv, NumPy, pandas, Dask
# and distributed, pytest, build (the sdist and the wheel), pybind11, time
# (the benchmarks' peak memory) and, from bookworm-backports,
# scikit-build-core. Run as root on Debian bookworm.
# Safe to run again. Waits for another apt run to finish
# (scripts/apt-common.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/apt-common.sh

if [ "$(id -u)" -ne 0 ]; then
  echo "setup-python.sh: run as root (it calls apt-get)" >&2
  exit 1
fi
scripts/enable-backports.sh

apt_get update -q
apt_get install -y -q --no-install-recommends \
  build-essential g++ cmake ninja-build \
  python3 python3-dev python3-venv python3-pip \
  python3-numpy python3-pandas python3-dask python3-distributed \
  python3-pytest python3-build pybind11-dev python3-pybind11 time
apt_get install -y -q --no-install-recommends -t bookworm-backports \
  python3-scikit-build-core
