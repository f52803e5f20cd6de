#!/usr/bin/env bash
# Installs what the ARM64 Linux cross build and its tests need: Debian's
# aarch64-linux-gnu cross compiler (with the target's C and C++ libraries),
# GoogleTest's sources to build for the target, and qemu-user from
# bookworm-backports, which runs the target's programs here (CMake's
# cmake/aarch64-linux-gnu.cmake points CTest at qemu-aarch64).
# Run as root on Debian bookworm. Safe to run again. Waits for another apt
# run to finish (scripts/apt-common.sh).
set -euo pipefail
source "$(dirname "$0")/apt-common.sh"

if [ "$(id -u)" -ne 0 ]; then
  echo "setup-arm64.sh: run as root (it calls apt-get)" >&2
  exit 1
fi

"$(dirname "$0")/enable-backports.sh"
apt_get update -q
apt_get install -y -q --no-install-recommends \
  g++-aarch64-linux-gnu binutils-aarch64-linux-gnu googletest
apt_get install -y -q -t bookworm-backports qemu-user
echo "setup-arm64.sh: aarch64 cross compiler and qemu-aarch64 are ready"
