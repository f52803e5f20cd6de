#!/usr/bin/env bash
# Builds the Linux release bundle from this checkout with the system's
# compiler:
#
#   dist/PavikII-<version>-linux-<arch>.tar.gz
#
# a folder of the same name holding what `cmake --install` puts in a prefix:
# lib/libPavikII.so (and its versioned names), include/PavikII.h,
# lib/cmake/PavikII (the CMake package: find_package(PavikII)),
# lib/pkgconfig/pavikii.pc (pkg-config), bin/pavik (self-contained but for
# the system's zlib and zstd libraries), stripped, and
# share/doc/PavikII/pavik.md (docs/cli.md) with the LICENSE; and at its top
# README.txt (docs/README-linux.txt): what is there, running pavik, linking
# with CMake or pkg-config. dist/SHA256SUMS-linux lists it. Unpack it
# anywhere, e.g. /opt, and point CMAKE_PREFIX_PATH or PKG_CONFIG_PATH
# (its lib/pkgconfig) at it.
#
# Reproducible like the Windows bundles (see scripts/package-common.sh).
# Environment: as scripts/package-windows.sh. Set-up: scripts/setup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/package-common.sh

arch=$(${CC:-cc} -dumpmachine | cut -d- -f1)
name="PavikII-$version-linux-$arch"
dir="$build/linux-$arch"
stage="$build/stage-linux/$name"
echo "=== $name"
# The programs get their installed RPATH when they are linked: rewriting a
# build-tree RPATH at install time would leave the build folder's length
# in the file.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPAVIKII_BUILD_TOOLS=ON -DPAVIKII_BUILD_TESTS=OFF \
  -DPAVIKII_BUILD_BENCHMARKS=OFF -DPAVIKII_BUILD_EXAMPLES=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr/local -DCMAKE_BUILD_WITH_INSTALL_RPATH=ON \
  "-DCMAKE_C_FLAGS=$prefix_map" "-DCMAKE_CXX_FLAGS=$prefix_map" >/dev/null
cmake --build "$dir"
rm -rf "$stage"
cmake --install "$dir" --prefix "$stage" --strip >/dev/null
sed -e "s/@VERSION@/$version/g" -e "s/@ARCH@/$arch/g" docs/README-linux.txt >"$stage/README.txt"
tar_folder "$build/stage-linux" "$name" "$dist/$name.tar.gz"
sums "$dist" SHA256SUMS-linux "$name.tar.gz"
