#!/usr/bin/env bash
# Installs what the build needs (as root), builds the library and runs it on a
# sample price series.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${PAVIKII_SKIP_SETUP:-0}" != 1 ]; then
  scripts/setup.sh
fi
cmake -S . -B build -G Ninja -DPAVIKII_BUILD_TESTS=OFF
cmake --build build -j "$(nproc)"
build/touch_levels
