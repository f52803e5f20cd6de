#!/usr/bin/env bash
# Builds the module for WebAssembly (clang's wasm32 target and wasm-ld; no
# C library) into BUILD_DIR/pavikii.wasm and copies it into the npm package,
# js/src/pavikii.wasm, with the package's table of modes made from
# src/modes.def (js/src/modes.js and modes.d.ts). BUILD_DIR defaults to
# build-web/wasm.
# Needs clang, lld, wasi-libc and libc++-14-dev-wasm32 (scripts/setup-web.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-web/wasm}
cmake -S . -B "$build" -G Ninja --no-warn-unused-cli \
  -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32.cmake >/dev/null
cmake --build "$build"
# Copied under another name and renamed: a test or a server reading the old
# file meanwhile never sees half of the new one.
cp "$build/pavikii.wasm" js/src/pavikii.wasm.tmp
mv -f js/src/pavikii.wasm.tmp js/src/pavikii.wasm
node js/scripts/modes.mjs src/modes.def js/src
echo "built $build/pavikii.wasm ($(stat -c %s "$build/pavikii.wasm") bytes), copied to js/src/"
