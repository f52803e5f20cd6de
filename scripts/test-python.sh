#!/usr/bin/env bash
# Builds the Python package `pavik` from this checkout into a fresh virtual
# environment (Debian's Python, its packages seen through
# --system-site-packages, nothing from a package index) and runs its tests
# through `import pavik`, replaying the conformance vectors of a native build.
#
#   scripts/test-python.sh BUILD-DIR VECTORS-FILE
#
# Needs what scripts/setup-python.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD-DIR VECTORS-FILE" >&2
  exit 2
fi
dir=$(realpath -m "$1")
vectors=$(realpath -m "$2")

rm -rf "$dir"
mkdir -p "$dir"
/usr/bin/python3 -m venv --system-site-packages "$dir/venv"
"$dir/venv/bin/pip" install --no-build-isolation --no-index --quiet \
  --config-settings=build-dir="$dir/build" \
  --config-settings=cmake.define.PAVIK_WERROR=ON \
  ./python

cd python
status=0
PAVIK_VECTORS=$vectors PYTHONDONTWRITEBYTECODE=1 \
  "$dir/venv/bin/python" -m pytest -p no:cacheprovider tests 2>&1 |
  tee "$dir/pytest.log" || status=$?
summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$dir/pytest.log" || echo "not replayed")
echo "=== Python conformance vectors: $summary"
exit "$status"
