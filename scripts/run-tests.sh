#!/usr/bin/env bash
# Installs what the tests need (as root), then builds and tests every
# configuration: g++ (with the Windows DLLs under Wine), clang,
# -O3 -march=native, the sanitizers, ARM64 Linux under qemu (twice: as built
# by default and with -O3 -mcpu=neoverse-v1), the Python package, the
# WebAssembly module and the web page; then the release (dist/); and prints
# the conformance table: every target's replay of the vector file.
# Build trees go to build-tests/<configuration>. PAVIKII_JOBS sets the
# parallel jobs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${PAVIKII_SKIP_SETUP:-0}" != 1 ]; then
  scripts/setup.sh
  scripts/setup-windows.sh
  scripts/setup-arm64.sh
  scripts/setup-python.sh
  scripts/setup-web.sh
fi

jobs=${PAVIKII_JOBS:-$(nproc)}
root=build-tests
failed=()

configure_and_test() {
  local name=$1 started=$SECONDS
  shift
  echo "=== configuration: $name"
  # No results of an earlier run may stand in for this one's.
  rm -f "$root/$name/Testing/Temporary/LastTest.log"
  if cmake -S . -B "$root/$name" -G Ninja -DPAVIKII_WERROR=ON "$@" &&
     cmake --build "$root/$name" -j "$jobs" &&
     ctest --test-dir "$root/$name" --output-on-failure -j "$jobs"; then
    echo "=== $name: passed ($((SECONDS - started)) s)"
  else
    echo "=== $name: FAILED ($((SECONDS - started)) s)"
    failed+=("$name")
  fi
}

rm -rf "$root/conformance"
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

# The Windows DLLs are cross-built and run under Wine once, with g++. This
# build's vector file is the reference the other targets replay.
configure_and_test gcc -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DPAVIKII_WINDOWS_TESTS=ON
vectors=$PWD/$root/gcc/tests/vectors.bin
configure_and_test clang -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DPAVIKII_WINDOWS_TESTS=OFF -DPAVIKII_VECTORS="$vectors"
configure_and_test native -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DPAVIKII_WINDOWS_TESTS=OFF -DPAVIKII_VECTORS="$vectors" \
  "-DCMAKE_C_FLAGS=-O3 -march=native" "-DCMAKE_CXX_FLAGS=-O3 -march=native"
configure_and_test sanitizers -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPAVIKII_WINDOWS_TESTS=OFF \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  "-DCMAKE_C_FLAGS=$sanitize" "-DCMAKE_CXX_FLAGS=$sanitize" \
  "-DCMAKE_EXE_LINKER_FLAGS=$sanitize" "-DCMAKE_SHARED_LINKER_FLAGS=$sanitize"

# ARM64 Linux, cross-built, every test run under qemu-aarch64 with
# PAVIKII_EMULATED=1; GoogleTest built for the target from Debian's sources.
# Once as built by default, once for a core with fused multiply-add and SVE
# (the corpus digest must not change).
arm64=(-DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
  -DPAVIKII_GTEST_SOURCE_DIR=/usr/src/googletest -DPAVIKII_VECTORS="$vectors")
configure_and_test aarch64 "${arm64[@]}"
configure_and_test aarch64-neoverse-v1 "${arm64[@]}" \
  "-DCMAKE_C_FLAGS=-O3 -mcpu=neoverse-v1" "-DCMAKE_CXX_FLAGS=-O3 -mcpu=neoverse-v1"

# The Python package, built from these sources into a fresh venv and tested
# through import; it replays the gcc configuration's conformance vectors.
echo "=== configuration: python"
if scripts/test-python.sh "$root/python" "$root/gcc/tests/vectors.bin"; then
  echo "=== python: passed"
else
  echo "=== python: FAILED"
  failed+=("python")
fi

# The WebAssembly module, the npm package (js/) and the web page (web/) in
# chromium.
echo "=== configuration: web"
mkdir -p build-web
if scripts/test-web.sh 2>&1 | tee build-web/test-web.log; then
  echo "=== web: passed"
else
  echo "=== web: FAILED"
  failed+=("web")
fi

# The release (scripts/release.sh, run in two copies of the checkout):
# reproducible, complete, and the shipped binaries replay the vectors.
echo "=== release bundles"
started=$SECONDS
if tests/package_test.sh "$vectors" "$root/conformance"; then
  echo "=== bundles: passed ($((SECONDS - started)) s)"
else
  echo "=== bundles: FAILED ($((SECONDS - started)) s)"
  failed+=(bundles)
fi

# The conformance table. One row per target that replays the vector file:
#
#   conformance_row NAME LOGFILE
#
# LOGFILE holds the runner's output; its last line of the form
# "N passed, M failed" (tests/VECTORS.md) gives the row: cases N + M,
# failed M. No such line, or 0 cases, is a failure. Two helpers write a
# part of a longer log to a file of its own and print the file's name:
#   ctest_log BUILD TEST     the output of a test CTest ran in build-tests/BUILD
#   log_after FILE MARKER    FILE after the line that is MARKER, or starts with
#                            MARKER and a space, to the next summary line
# A new target adds one line below, e.g.
#   conformance_row "Python" "$(ctest_log gcc python_vectors)"
mkdir -p "$root/conformance"
table=()
table_failed=0
ctest_log() {
  local out="$root/conformance/$1-$2.log"
  awk -v test="$2" '
    $2 == "Test:" && $3 == test { mine = 1; next }
    mine && /^Output:$/ { getline; inside = 1; next }
    inside && /^<end of output>$/ { exit }
    inside { print }' "$root/$1/Testing/Temporary/LastTest.log" >"$out" 2>/dev/null || true
  echo "$out"
}
log_after() {
  local out
  out="$root/conformance/$(basename "$1")-${2//[^A-Za-z0-9_]/_}.log"
  awk -v marker="$2" '
    !inside && ($0 == marker || index($0, marker " ") == 1) { inside = 1; next }
    inside { print }
    inside && /^[0-9]+ passed, [0-9]+ failed$/ { exit }' "$1" >"$out" 2>/dev/null || true
  echo "$out"
}
conformance_row() {
  local name=$1 log=$2 line passed bad
  line=$( (tr -d '\r' <"$log" | grep -E '^[0-9]+ passed, [0-9]+ failed$' | tail -n 1) 2>/dev/null || true)
  if [ -z "$line" ]; then
    table+=("$(printf '%-44s %8s %8s' "$name" - "no summary line")")
    table_failed=1
    return
  fi
  passed=${line%% passed*}
  bad=${line#*, }
  bad=${bad%% failed}
  if [ $((passed + bad)) -eq 0 ] || [ "$bad" -ne 0 ]; then
    table_failed=1
  fi
  table+=("$(printf '%-44s %8d %8d' "$name" $((passed + bad)) "$bad")")
}
conformance_row "x86-64 Linux, g++ (writes the vectors)" "$(ctest_log gcc dlopen_host)"
conformance_row "x86-64 Linux, clang" "$(ctest_log clang dlopen_host)"
conformance_row "x86-64 Linux, -O3 -march=native" "$(ctest_log native dlopen_host)"
conformance_row "i686 DLL under Wine" "$(ctest_log gcc windows_i686_host)"
conformance_row "x86-64 DLL under Wine" "$(ctest_log gcc windows_x86_64_host)"
conformance_row "aarch64 Linux under qemu" "$(ctest_log aarch64 dlopen_host)"
conformance_row "aarch64, -O3 -mcpu=neoverse-v1, under qemu" "$(ctest_log aarch64-neoverse-v1 dlopen_host)"
conformance_row "Python package" "$root/python/pytest.log"
conformance_row "WebAssembly under Node" "$(log_after build-web/test-web.log "replay: wasm_node")"
conformance_row "WebAssembly, hostile flags, under Node" \
  "$(log_after build-web/test-web.log "replay: wasm_node_user_flags")"
conformance_row "win32 bundle's DLL under Wine" "$root/conformance/bundle-win32.log"
conformance_row "win64 bundle's DLL under Wine" "$root/conformance/bundle-win64.log"
conformance_row "Linux bundle's library" "$root/conformance/bundle-linux.log"

echo "=== conformance: the vector files, replayed (the web's from its own g++ build)"
printf '%-44s %8s %8s\n' target cases failed
printf '%s\n' "${table[@]}"
if [ $table_failed -ne 0 ]; then
  echo "=== conformance: FAILED"
  failed+=(conformance)
fi

if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED configurations: ${failed[*]}"
  exit 1
fi
echo "All configurations passed."
