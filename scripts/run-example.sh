#!/usr/bin/env bash
# Installs what the build needs (as root), builds the pavik tool alone (the
# benchmarks and the rest of the tree wait for a full build), and runs it
# on the example data: tomorrow's touch levels for each symbol of a
# watchlist, and a chart of three years of daily prices.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${PAVIKII_SKIP_SETUP:-0}" != 1 ]; then
  scripts/setup.sh
fi
cmake -S . -B build -G Ninja -DPAVIKII_BUILD_TESTS=OFF -DPAVIKII_BUILD_TOOLS=ON >/dev/null
cmake --build build -j "$(nproc)" --target pavik

echo
echo "Tomorrow's band-touch levels (period 20, 2 deviations), per symbol:"
build/tools/pavik examples/watchlist.csv --group-by symbol --last
echo
echo "The same for examples/prices.csv, with a chart:"
build/tools/pavik examples/prices.csv --last --chart build/prices-chart.svg
echo
echo "Chart written to build/prices-chart.svg (open it in a browser)."

# The same screener with the Python package, built into a virtual
# environment the way the README says.
if [ "${PAVIKII_SKIP_SETUP:-0}" != 1 ]; then
  scripts/setup-python.sh >/dev/null
fi
rm -rf build/python-venv
/usr/bin/python3 -m venv --system-site-packages build/python-venv
build/python-venv/bin/pip install --no-build-isolation --no-index --quiet .
echo
echo "The same levels with the Python package (pavik.screen):"
build/python-venv/bin/python examples/watchlist.py
