#!/usr/bin/env bash
# Cross-builds "Pavik II.dll" for 32-bit and 64-bit Windows with MinGW-w64:
# build-windows/i686/Pavik II.dll and build-windows/x86_64/Pavik II.dll.
# The cross compilers come from scripts/setup-windows.sh (run as root).
set -euo pipefail
cd "$(dirname "$0")/.."
for arch in i686 x86_64; do
  cmake -S . -B "build-windows/$arch" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="cmake/$arch-w64-mingw32.cmake" -DCMAKE_BUILD_TYPE=Release
  cmake --build "build-windows/$arch"
  echo "built build-windows/$arch/Pavik II.dll"
done
