#!/usr/bin/env bash
# Builds and tests the WebAssembly module, the npm package (js/) and the web
# page (web/), everything under build-web/:
#   native/    pavik and the conformance vectors, from this tree (g++)
#   wasm/      pavikii.wasm (scripts/build-wasm.sh)
#   wasm-user-flags/  the same built with -ffast-math and more added
#   site/      the page (scripts/build-web.sh)
#   artifacts/ the browser tests' screenshot
# and fuzzes the readers of untrusted text for 10 s each.
# The package's tests replay the vectors through the module bit for bit and
# compare with pavik; the page's run in headless chromium (/usr/bin/chromium,
# from scripts/setup-web.sh). Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=build-web

echo "=== web: native pavik and conformance vectors"
cmake -S . -B "$root/native" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DPAVIKII_BUILD_BENCHMARKS=OFF -DPAVIKII_WINDOWS_TESTS=OFF >/dev/null
cmake --build "$root/native" --target pavik write_vectors
"$root/native/tests/write_vectors" "$root/native/tests/vectors.bin"
export PAVIKII_VECTORS=$PWD/$root/native/tests/vectors.bin
export PAVIK_CLI=$PWD/$root/native/tools/pavik

echo "=== web: WebAssembly module and page"
scripts/build-web.sh "$root/site"
export PAVIK_SITE=$PWD/$root/site
export PAVIK_ARTIFACTS=$PWD/$root/artifacts

echo "=== web: npm package (js/)"
(cd js && npm ci --no-audit --no-fund --loglevel=error)
(cd js && npx tsc -p test/types)
echo "TypeScript declarations: test/types/usage.ts checks"
status=0
(cd js && node --test test/*.test.js) || status=1
echo "=== web: conformance vectors through the WebAssembly module"
echo "replay: wasm_node"
node js/test/replay-vectors.js "$PAVIKII_VECTORS" || status=1
# Flags a user might add change no bit: the module's own options win, and
# SIMD code gives the same results.
cmake -S . -B "$root/wasm-user-flags" -G Ninja --no-warn-unused-cli \
  -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32.cmake \
  "-DCMAKE_CXX_FLAGS=-O3 -ffast-math -ffp-contract=fast -msimd128" >/dev/null
cmake --build "$root/wasm-user-flags"
echo "replay: wasm_node_user_flags (built with -O3 -ffast-math -ffp-contract=fast -msimd128)"
node js/test/replay-vectors.js "$PAVIKII_VECTORS" "$root/wasm-user-flags/pavikii.wasm" || status=1

echo "=== web: the page in headless chromium (web/)"
(cd web && node --test test/*.test.js) || status=1

# The readers of untrusted text, fuzzed for a bounded time with a fixed seed
# (run them longer, or with other seeds, by hand: --seconds N --seed S).
echo "=== web: fuzzing parseFloat32 and the page's CSV reading"
node js/test/fuzz-float32.js --seconds 10 --seed 1 || status=1
node web/test/fuzz-csv.js --seconds 10 --seed 1 || status=1
exit $status
