#!/usr/bin/env bash
# Builds the Windows release bundles from this checkout with MinGW-w64:
#
#   dist/PavikII-<version>-win32.zip   32-bit "Pavik II.dll"
#   dist/PavikII-<version>-win64.zip   64-bit "Pavik II.dll"
#
# each holding, in a folder of the same name: "Pavik II.dll", PavikII.h,
# PavikII.lib (MSVC import library, from src/PavikII.def by llvm-dlltool),
# libPavikII.dll.a (MinGW import library), README.txt (docs/README-windows.txt),
# LICENSE and SHA256SUMS. dist/SHA256SUMS-windows lists the zips.
#
# The DLL is the one the tests build, linked stripped (-s): without the
# symbols and the debug information of MinGW-w64's start-up code.
#
# Reproducible: the same commit gives byte-identical DLLs and zips in any
# folder at any time. The DLL has no time stamp (--no-insert-timestamp) and
# no build path (-ffile-prefix-map); every date in the zips is
# SOURCE_DATE_EPOCH, by default the time of the last commit.
#
# Environment: SOURCE_DATE_EPOCH; PAVIKII_DIST (default dist) and
# PAVIKII_PACKAGE_BUILD (default build-package), folders relative to the
# checkout. Set-up: scripts/setup-windows.sh (as root).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/package-common.sh

dlltool=$(command -v llvm-dlltool || command -v llvm-dlltool-14 || true)
[ -n "$dlltool" ] || die "llvm-dlltool not found (Debian's llvm package)"
command -v zip >/dev/null || die "zip not found (Debian's zip package)"

for target in i686:win32:i386 x86_64:win64:i386:x86-64; do
  IFS=: read -r arch platform machine <<<"$target"
  dir="$build/$arch"
  name="PavikII-$version-$platform"
  stage="$build/stage-$platform/$name"
  echo "=== $name"
  scripts/build-windows.sh "$arch" "$dir" \
    -DPAVIKII_BUILD_TESTS=OFF -DPAVIKII_BUILD_EXAMPLES=OFF \
    "-DCMAKE_C_FLAGS=$prefix_map" "-DCMAKE_CXX_FLAGS=$prefix_map" \
    -DCMAKE_SHARED_LINKER_FLAGS=-s >/dev/null

  rm -rf "$stage"
  mkdir -p "$stage"
  cp "$dir/Pavik II.dll" "$dir/libPavikII.dll.a" include/PavikII.h LICENSE "$stage/"
  "$dlltool" -m "$machine" -d src/PavikII.def -l "$stage/PavikII.lib"
  sed -e "s/@VERSION@/$version/g" -e "s/@PLATFORM@/${platform#win}-bit/g" \
    docs/README-windows.txt >"$stage/README.txt"
  checksums "$stage"
  zip_folder "$build/stage-$platform" "$name" "$dist/$name.zip"
done
sums "$dist" SHA256SUMS-windows "PavikII-$version-win32.zip" "PavikII-$version-win64.zip"
