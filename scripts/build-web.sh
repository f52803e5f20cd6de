#!/usr/bin/env bash
# Builds the web page into one folder of static files, build-web/site (or
# the folder given): the WebAssembly module (scripts/build-wasm.sh), the
# page's npm packages (npm ci in web/), and the bundle (web/build.mjs).
# Serve the folder with any static file server, e.g. scripts/serve-web.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
site=${1:-build-web/site}
scripts/build-wasm.sh
(cd web && npm ci --no-audit --no-fund --loglevel=error)
node web/build.mjs "$site"
