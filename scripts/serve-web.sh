#!/usr/bin/env bash
# Serves the built page (scripts/build-web.sh) on http://127.0.0.1:8000/, or
# the port given. The page is static: any other static file server will do.
set -euo pipefail
cd "$(dirname "$0")/.."
exec node web/serve.mjs build-web/site "${1:-8000}"
