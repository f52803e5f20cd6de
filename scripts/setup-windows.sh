#!/usr/bin/env bash
# Installs the MinGW-w64 cross compilers and Wine (32- and 64-bit) and makes
# 32-bit x86 programs runnable on a kernel that cannot run them natively:
# qemu-user from bookworm-backports, registered with binfmt_misc. Also what
# the release bundles need (zip, llvm-dlltool, lld-link).
# Run as root on Debian bookworm. Safe to run again. Waits for another apt
# run to finish (scripts/apt-common.sh).
set -euo pipefail
source "$(dirname "$0")/apt-common.sh"

if [ "$(id -u)" -ne 0 ]; then
  echo "setup-windows.sh: run as root (it calls apt-get and writes binfmt_misc)" >&2
  exit 1
fi
dpkg --add-architecture i386

# qemu-user comes from bookworm-backports.
"$(dirname "$0")/enable-backports.sh"

apt_get update -q
apt_get install -y -q wine wine32:i386 wine64 g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
apt_get install -y -q -t bookworm-backports qemu-user
# The release bundles (scripts/package-windows.sh): zip; llvm-dlltool for the
# MSVC import library; clang and lld-link to link a test program with it.
apt_get install -y -q --no-install-recommends zip unzip llvm lld clang

# Register i386 ELF programs with qemu-i386.
binfmt=/proc/sys/fs/binfmt_misc
if [ ! -e "$binfmt/register" ]; then
  mount -t binfmt_misc binfmt_misc "$binfmt"
fi
if [ -e "$binfmt/qemu-i386" ]; then
  echo -1 >"$binfmt/qemu-i386"
fi
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
echo ":qemu-i386:M::${magic}:${mask}:/usr/bin/qemu-i386:F" >"$binfmt/register"
echo "setup-windows.sh: cross compilers, Wine and qemu-i386 are ready"
