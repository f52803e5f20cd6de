#!/usr/bin/env bash
# Cross-builds "Pavik II.dll" for Windows with MinGW-w64: the one place that
# configures a Windows build (the toolchain, the build type); the DLL's own
# properties are the project's CMake files'. The release bundles
# (scripts/package-windows.sh) and the tests (tests/CMakeLists.txt, the Wine
# tests) build through it.
#
#   scripts/build-windows.sh
#       both DLLs: build-windows/i686/Pavik II.dll and
#       build-windows/x86_64/Pavik II.dll
#   scripts/build-windows.sh ARCH BUILD-DIR [CMAKE-ARGUMENT...]
#       the DLL for ARCH (i686 or x86_64) in BUILD-DIR, configured with the
#       further arguments too
#
# The cross compilers come from scripts/setup-windows.sh (run as root).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

build_one() {
  local arch=$1 dir=$2
  shift 2
  case $arch in
    i686 | x86_64) ;;
    *) echo "build-windows.sh: unknown architecture '$arch' (i686 or x86_64)" >&2; exit 2 ;;
  esac
  cmake -S "$root" -B "$dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$arch-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=Release "$@"
  cmake --build "$dir"
}

if [ $# -eq 0 ]; then
  cd "$root"
  for arch in i686 x86_64; do
    build_one "$arch" "build-windows/$arch"
    echo "built build-windows/$arch/Pavik II.dll"
  done
elif [ $# -ge 2 ]; then
  build_one "$@"
else
  echo "usage: $0 [ARCH BUILD-DIR [CMAKE-ARGUMENT...]]" >&2
  exit 2
fi
