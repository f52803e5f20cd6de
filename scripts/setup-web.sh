#!/usr/bin/env bash
# Installs what the WebAssembly module, the npm package, the web page and
# their tests need, from Debian's packages: clang and wasm-ld with the wasm32
# standard headers, Node.js and npm (only when there is no node already), and
# chromium (and fonts) for the browser tests, time for the page benchmark.
# Run as root on Debian bookworm. Waits for another apt run to finish
# (scripts/apt-common.sh).
set -euo pipefail
source "$(dirname "$0")/apt-common.sh"

if [ "$(id -u)" -ne 0 ]; then
  echo "setup-web.sh: run as root (it calls apt-get)" >&2
  exit 1
fi

packages=(clang lld wasi-libc libc++-14-dev-wasm32 chromium fonts-dejavu-core fonts-liberation time)
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi
apt_get update -q
apt_get install -y -q --no-install-recommends "${packages[@]}"
echo "setup-web.sh: node $(node --version), npm $(npm --version), $(chromium --version)"
