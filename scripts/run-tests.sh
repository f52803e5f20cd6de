#!/usr/bin/env bash
# Installs what the tests need (as root), then builds and tests every
# configuration: g++ (with the Windows DLLs under Wine), clang,
# -O3 -march=native and the sanitizers.
# Build trees go to build-tests/<configuration>.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${PAVIKII_SKIP_SETUP:-0}" != 1 ]; then
  scripts/setup.sh
  scripts/setup-windows.sh
  scripts/setup-python.sh
  scripts/setup-web.sh
fi

jobs=$(nproc)
root=build-tests
failed=()

configure_and_test() {
  local name=$1
  shift
  echo "=== configuration: $name"
  if cmake -S . -B "$root/$name" -G Ninja "$@" &&
     cmake --build "$root/$name" -j "$jobs" &&
     ctest --test-dir "$root/$name" --output-on-failure -j "$jobs"; then
    echo "=== $name: passed"
  else
    echo "=== $name: FAILED"
    failed+=("$name")
  fi
}

sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

# The Windows DLLs are cross-built and run under Wine once, with g++.
configure_and_test gcc -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DPAVIKII_WINDOWS_TESTS=ON
echo "=== Windows host tests under Wine (from the gcc configuration's log):"
awk '/^[0-9]+\/[0-9]+ Test: windows_.*_host$/ { name = $3 }
     /^[0-9]+ passed, [0-9]+ failed$/ && name != "" { print "  " name " (" $0 ")"; name = "" }' \
  "$root/gcc/Testing/Temporary/LastTest.log" || true
configure_and_test clang -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DPAVIKII_WINDOWS_TESTS=OFF
configure_and_test native -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DPAVIKII_WINDOWS_TESTS=OFF \
  "-DCMAKE_C_FLAGS=-O3 -march=native" "-DCMAKE_CXX_FLAGS=-O3 -march=native"
configure_and_test sanitizers -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPAVIKII_WINDOWS_TESTS=OFF \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  "-DCMAKE_C_FLAGS=$sanitize" "-DCMAKE_CXX_FLAGS=$sanitize" \
  "-DCMAKE_EXE_LINKER_FLAGS=$sanitize" "-DCMAKE_SHARED_LINKER_FLAGS=$sanitize"

# The Python package, built from these sources into a fresh venv and tested
# through import; it replays the gcc configuration's conformance vectors.
echo "=== configuration: python"
if scripts/test-python.sh "$root/python" "$root/gcc/tests/vectors.bin"; then
  echo "=== python: passed"
else
  echo "=== python: FAILED"
  failed+=("python")
fi

# The WebAssembly module, the npm package and the web page in chromium.
echo "=== configuration: web"
mkdir -p build-web
if scripts/test-web.sh 2>&1 | tee build-web/test-web.log; then
  echo "=== web: passed"
else
  echo "=== web: FAILED"
  failed+=("web")
fi
echo "=== WebAssembly module, conformance vectors under Node (from the web log):"
awk '/^replay: / { name = $2 }
     /^[0-9]+ passed, [0-9]+ failed$/ && name != "" { print "  " name " (" $0 ")"; name = "" }' \
  build-web/test-web.log || true

if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED configurations: ${failed[*]}"
  exit 1
fi
echo "All configurations passed."
