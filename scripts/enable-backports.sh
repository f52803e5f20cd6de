#!/usr/bin/env bash
# Adds Debian's bookworm-backports suite, from the same archive apt already
# uses, unless it is configured. Run as root. Safe to run again.
set -euo pipefail

if grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  exit 0
fi
sources=/etc/apt/sources.list.d/debian.sources
uri=""
if [ -f "$sources" ]; then
  uri=$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }' "$sources")
fi
if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
  uri=$(awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' /etc/apt/sources.list)
fi
if [ -z "$uri" ]; then
  echo "enable-backports.sh: cannot find the Debian archive URI apt uses" >&2
  exit 1
fi
cat >/etc/apt/sources.list.d/backports.sources <<SRC
Types: deb
URIs: $uri
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
