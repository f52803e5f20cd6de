#!/usr/bin/env bash
# Builds every release artefact of this checkout into dist/:
#
#   PavikII-<version>-win32.zip          scripts/package-windows.sh
#   PavikII-<version>-win64.zip
#   PavikII-<version>-linux-<arch>.tar.gz scripts/package-linux.sh
#   pavik-<version>.tar.gz               the Python sdist
#   pavik-<version>-<tags>.whl           the Python wheel
#   pavik-bands-<version>.tgz            the npm package (npm pack)
#   SHA256SUMS                           one list covering all of them
#
# The version is CMakeLists.txt's project(); every date is SOURCE_DATE_EPOCH,
# by default the time of the last commit. The same commit gives the same
# bytes in any folder (see "Release bundles" in docs/platforms.md).
#
# dist/ is removed first and the new set is made in dist.tmp/, renamed to
# dist/ only once complete: a failure leaves no dist/ at all, never a part of
# one or an older one, and says which step failed.
#
# Environment: SOURCE_DATE_EPOCH; PAVIKII_PACKAGE_BUILD (default
# build-package), the build folder. Set-up: scripts/setup.sh,
# scripts/setup-windows.sh, scripts/setup-python.sh, scripts/setup-web.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
rm -rf dist dist.tmp
export PAVIKII_DIST=dist.tmp
source scripts/package-common.sh
python=/usr/bin/python3

trap 'rm -rf "$dist"' EXIT
# step NAME COMMAND...: runs one step; on failure, names it and stops. (A
# function run here does not stop at its first failing command: each checks
# its own.)
step() {
  local name=$1
  shift
  local started=$SECONDS
  echo "=== release: $name"
  "$@" || die "step '$name' failed (exit status $?); see above. No dist/ was written."
  echo "=== release: $name: done ($((SECONDS - started)) s)"
}

# The files a fresh clone holds (edits included), or, where this folder is
# not a git checkout's root, every file but the build folders and dist.
source_files() {
  if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$PWD" ]; then
    git ls-files -z --cached --others --exclude-standard
  else
    find . \( -path './build*' -o -path ./dist -o -path ./dist.tmp -o -name node_modules \) \
      -prune -o -type f -printf '%P\0'
  fi
}

# The sdist takes every file below its folder and follows links, so both
# are made from a copy of the sources alone. The copy and the build folder
# are mapped to fixed names in the extension: no path of this machine in it.
python_dists() {
  local copy=$build/python-source out=$build/python-dist
  # The copy keeps the files' dates, so that a second run rebuilds nothing
  # in the kept build folder.
  rm -rf "$copy" "$out"
  mkdir -p "$copy" || return 1
  source_files | tar --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -xf - -C "$copy"
  local flags="-ffile-prefix-map=$copy=. -ffile-prefix-map=$build/python=build"
  (cd "$copy" && "$python" -m build --no-isolation --sdist --wheel --outdir "$out" \
    -Cbuild-dir="$build/python" "-Ccmake.define.CMAKE_C_FLAGS=$flags" \
    "-Ccmake.define.CMAKE_CXX_FLAGS=$flags" . >"$build/python-build.log" 2>&1) ||
    { tail -n 40 "$build/python-build.log" >&2; return 1; }
  mv "$out"/pavik-"$version".tar.gz "$out"/pavik-"$version"-*.whl "$dist/"
}

# npm pack builds the module first (js/scripts/prepack.mjs).
npm_tarball() {
  (cd js && npm pack --silent --pack-destination "$dist" >/dev/null) || return 1
  [ -f "$dist/pavik-bands-$version.tgz" ] ||
    { echo "npm pack wrote no pavik-bands-$version.tgz (is js/package.json's version $version?)" >&2; return 1; }
}

step "Windows bundles (scripts/package-windows.sh)" scripts/package-windows.sh
step "Linux bundle (scripts/package-linux.sh)" scripts/package-linux.sh
step "Python sdist and wheel" python_dists
step "npm tarball" npm_tarball

# One list for the whole set, in place of each packaging script's own.
rm -f "$dist"/SHA256SUMS-*
normalize "$dist"
step "SHA256SUMS" checksums "$dist"
mv "$dist" "$PWD/dist"
trap - EXIT
echo "=== release: dist/"
(cd dist && cat SHA256SUMS)
