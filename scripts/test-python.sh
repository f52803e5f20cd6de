#!/usr/bin/env bash
# Builds the Python package `pavik` as it ships, an sdist and a wheel (Debian's
# python3-build, scikit-build-core and pybind11; nothing from a package
# index), and tests what a user installs:
#   1. the wheel, installed into a fresh virtual environment (Debian's Python,
#      its packages seen through --system-site-packages), runs the package's
#      tests from a copy outside the source tree, replaying the conformance
#      vectors of a native build;
#   2. the sdist, unpacked into an empty folder, builds a wheel on its own,
#      which installs into another fresh environment and replays the vectors.
#
#   scripts/test-python.sh BUILD-DIR VECTORS-FILE
#
# Needs what scripts/setup-python.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$(pwd)

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD-DIR VECTORS-FILE" >&2
  exit 2
fi
dir=$(realpath -m "$1")
vectors=$(realpath -m "$2")
python=/usr/bin/python3

rm -rf "$dir"
mkdir -p "$dir"
# Folders outside the source tree, so that nothing in it can be imported.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "test-python.sh: $*" >&2
  exit 1
}

# A fresh environment with the wheel $2 installed, at $1.
install_wheel() {
  "$python" -m venv --system-site-packages "$1"
  "$1/bin/pip" install --no-build-isolation --no-index --quiet "$2"
}

# Runs pytest in environment $1 on a copy of python/tests at $2 (an empty
# pytest.ini makes the copy its own root), writing the log to $3; the
# remaining arguments are pytest's.
run_tests() {
  local venv=$1 copy=$2 log=$3
  shift 3
  cp -r python/tests "$copy"
  : >"$copy/pytest.ini"
  (cd "$copy" &&
    PAVIK_SOURCE=$source PAVIK_VECTORS=$vectors PYTHONDONTWRITEBYTECODE=1 \
      "$venv/bin/python" -m pytest -p no:cacheprovider "$@" 2>&1) | tee "$log"
}

# `pavik` must come from environment $1, not from the source tree.
check_import() {
  local where
  where=$(cd "$scratch" && "$1/bin/python" -c 'import pavik; print(pavik.__file__)')
  case $where in
    "$1"/*) ;;
    *) fail "pavik imported from $where, not from the environment $1" ;;
  esac
}

# The sdist takes every file it finds below the folder it is made in, and
# follows links (the Wine prefix of the Windows tests links to /): it is
# made from the files git knows, as a fresh clone holds them, edits
# included, not from a tree full of build folders.
echo "--- sdist and wheel from the source tree"
source=$scratch/source
mkdir -p "$source"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    tar --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -xf - -C "$source"
else
  cp -a . "$source"
fi
(cd "$source" && "$python" -m build --no-isolation --sdist --wheel --outdir "$dir/dist" \
  -Cbuild-dir="$dir/build" -Ccmake.define.PAVIKII_WERROR=ON . >"$dir/build.log" 2>&1) ||
  { cat "$dir/build.log"; fail "the build failed"; }
"$python" scripts/check-python-dists.py "$dir/dist"
wheel=$(ls "$dir"/dist/*.whl)
sdist=$(ls "$dir"/dist/*.tar.gz)

echo "--- the wheel, installed, runs the package's tests"
install_wheel "$dir/venv" "$wheel"
check_import "$dir/venv"
status=0
run_tests "$dir/venv" "$scratch/tests" "$dir/pytest.log" || status=$?
summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$dir/pytest.log" || echo "not replayed")

echo "--- a wheel built from the unpacked sdist alone"
mkdir "$scratch/sdist"
tar -xzf "$sdist" -C "$scratch/sdist"
unpacked=$(ls -d "$scratch"/sdist/*/)
(cd "$unpacked" && "$python" -m build --no-isolation --wheel --outdir "$scratch/sdist-dist" \
  -Ccmake.define.PAVIKII_WERROR=ON . >"$dir/sdist-build.log" 2>&1) ||
  { cat "$dir/sdist-build.log"; fail "the wheel did not build from the sdist"; }
install_wheel "$scratch/sdist-venv" "$(ls "$scratch"/sdist-dist/*.whl)"
check_import "$scratch/sdist-venv"
run_tests "$scratch/sdist-venv" "$scratch/sdist-tests" "$dir/pytest-sdist.log" -q test_vectors.py test_package.py ||
  status=1

echo "=== Python conformance vectors: $summary"
exit "$status"
