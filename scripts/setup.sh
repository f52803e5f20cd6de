#!/usr/bin/env bash
# Installs what the native build, the tests, the command-line tool and the
# benchmarks need, from Debian's packages. Run as root on Debian bookworm.
# Waits for another apt run to finish (scripts/apt-common.sh).
set -euo pipefail
source "$(dirname "$0")/apt-common.sh"

if [ "$(id -u)" -ne 0 ]; then
  echo "setup.sh: run as root (it calls apt-get)" >&2
  exit 1
fi

apt_get update -q
apt_get install -y -q --no-install-recommends \
  build-essential g++ clang libclang-rt-14-dev cmake ninja-build pkg-config binutils \
  googletest libgtest-dev libbenchmark-dev \
  libcli11-dev libcsv-dev libfast-float-dev libfmt-dev \
  zlib1g-dev libzstd-dev gzip zstd mawk time python3 \
  libxml2-utils
