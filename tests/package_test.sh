#!/usr/bin/env bash
# Tests the release (scripts/release.sh, which runs scripts/package-windows.sh,
# scripts/package-linux.sh, the Python build and npm pack):
#
#   tests/package_test.sh VECTORS LOG-DIR
#
# - reproducible: the checkout's files, copied to two folders of different
#   names and depths, give byte-identical dist/ folders (and DLLs);
# - a failing step leaves no dist/, not even a stale one, and is named;
# - dist/SHA256SUMS lists every artefact and holds; each bundle holds what it
#   should, and its own SHA256SUMS hold; every artefact carries the LICENSE;
#   the sdist and the wheel pass scripts/check-python-dists.py;
# - the DLLs pass the header checks (tests/windows/check_pe.cmake);
# - a program linked against each import library (PavikII.lib with clang
#   and lld-link, as MSVC would; libPavikII.dll.a with MinGW-w64) runs
#   under Wine and gets the documented bits;
# - the shipped DLLs and .so replay the vector file VECTORS: the runners'
#   output goes to LOG-DIR/bundle-<target>.log for the conformance table;
# - the Linux bundle's CMake package builds tests/consumer; pkg-config
#   with its pavikii.pc builds examples/touch_levels.c, and the program and
#   the commands of its README.txt work as written, where it is unpacked;
#   its pavik runs.
#
# Needs what scripts/setup.sh, scripts/setup-windows.sh,
# scripts/setup-python.sh and scripts/setup-web.sh install.
set -uo pipefail
export LC_ALL=C
if [ $# -ne 2 ]; then
  echo "usage: tests/package_test.sh VECTORS LOG-DIR" >&2
  exit 2
fi
vectors=$(realpath "$1")
mkdir -p "$2"
logs=$(realpath "$2")
cd "$(dirname "$0")/.."
checkout=$PWD
version=$(sed -n 's/^project(PavikII VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
work=$(mktemp -d "${TMPDIR:-/tmp}/pavikii-package.XXXXXX")
trap 'tests/windows/wine.sh stop "$work/wineprefix"; rm -rf "$work"' EXIT

failures=0
check() { # check DESCRIPTION COMMAND...: runs it, reports
  local what=$1
  shift
  if "$@" >"$work/check.log" 2>&1; then
    echo "ok: $what"
  else
    echo "FAILED: $what"
    sed 's/^/    /' "$work/check.log" | tail -n 30
    failures=$((failures + 1))
  fi
}

# The checkout's files as they are now (committed or not), into two folders.
copy_sources() {
  mkdir -p "$1"
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$1"
}
first=$work/a/PavikII
second=$work/a-second-folder/deeper/PavikII-sources
copy_sources "$first"
copy_sources "$second"

# A step that fails (here the last, npm pack, which finds a package of
# another version) must leave neither the stale dist/ nor a part of the new
# one, and say which step it was. Its builds are kept and reused below.
failed_release() {
  local dir=$1 status=0
  mkdir -p "$dir/dist" && echo stale >"$dir/dist/old.zip"
  cp "$dir/js/package.json" "$work/package.json"
  sed -i 's/"version": "[^"]*"/"version": "0.0.0-other"/' "$dir/js/package.json"
  "$dir/scripts/release.sh" >"$work/failed.log" 2>&1 || status=$?
  cp "$work/package.json" "$dir/js/package.json"
  [ $status -ne 0 ] || { echo "release.sh succeeded"; return 1; }
  grep "step 'npm tarball' failed" "$work/failed.log" || { cat "$work/failed.log"; return 1; }
  [ ! -e "$dir/dist" ] && [ ! -e "$dir/dist.tmp" ] || { ls -R "$dir"/dist*; return 1; }
}
check "a failed release leaves no dist/ and names its step" failed_release "$second"

for dir in "$first" "$second"; do
  check "release.sh in $dir" "$dir/scripts/release.sh"
done

same_files() { # same_files A B FILE...
  local a=$1 b=$2 f rc=0
  shift 2
  for f in "$@"; do
    if ! cmp "$a/$f" "$b/$f"; then rc=1; fi
  done
  return $rc
}
same_folders() { # same_folders A B: the same files, byte for byte
  diff -r "$1" "$2"
}
arch=$(cc -dumpmachine | cut -d- -f1)
linux=PavikII-$version-linux-$arch
wheel=pavik-$version-$(/usr/bin/python3 -c 'import sys, sysconfig
tag = "cp%d%d" % sys.version_info[:2]
print(tag, tag, sysconfig.get_platform().replace("-", "_").replace(".", "_"), sep="-")').whl
artefacts="PavikII-$version-win32.zip
PavikII-$version-win64.zip
$linux.tar.gz
pavik-$version.tar.gz
$wheel
pavik-bands-$version.tgz"
check "dist/ holds the six artefacts and SHA256SUMS, nothing else" \
  test "$(ls "$first/dist" | sort)" = "$(printf '%s\nSHA256SUMS\n' "$artefacts" | sort)"
check "the same dist/ from both folders" same_folders "$first/dist" "$second/dist"
check "the same DLLs from both folders" same_files "$first/build-package" \
  "$second/build-package" "i686/Pavik II.dll" "x86_64/Pavik II.dll"
check "dist/SHA256SUMS lists every artefact, and holds" sh -c "
  cd '$first/dist' && test \"\$(cut -c67- SHA256SUMS)\" = '$(sort <<<"$artefacts")' &&
  sha256sum -c --strict SHA256SUMS"

# licence ARCHIVE MEMBER: the LICENSE in an archive is the checkout's.
licence() {
  case $1 in
    *.zip | *.whl) unzip -p "$1" "$2" ;;
    *) tar -xzOf "$1" "$2" ;;
  esac | cmp - LICENSE
}
for entry in "PavikII-$version-win32.zip:PavikII-$version-win32/LICENSE" \
  "PavikII-$version-win64.zip:PavikII-$version-win64/LICENSE" \
  "$linux.tar.gz:$linux/share/doc/PavikII/LICENSE" \
  "pavik-$version.tar.gz:pavik-$version/LICENSE" \
  "$wheel:pavik-$version.dist-info/licenses/LICENSE" \
  "pavik-bands-$version.tgz:package/LICENSE"; do
  check "${entry%%:*} holds the LICENSE" licence "$first/dist/${entry%%:*}" "${entry#*:}"
done
python_dists() { # the sdist and the wheel, alone in a folder, checked
  mkdir -p "$work/python-dists" &&
    cp "$first/dist/pavik-$version.tar.gz" "$first/dist/$wheel" "$work/python-dists/" &&
    /usr/bin/python3 scripts/check-python-dists.py "$work/python-dists"
}
check "the sdist and the wheel: names, contents" python_dists

unpacked=$work/unpacked
mkdir -p "$unpacked"
for platform in win32 win64; do
  name=PavikII-$version-$platform
  expected="$name/LICENSE
$name/Pavik II.dll
$name/PavikII.h
$name/PavikII.lib
$name/README.txt
$name/SHA256SUMS
$name/libPavikII.dll.a"
  check "$name.zip holds exactly its seven files" \
    test "$(unzip -Z1 "$first/dist/$name.zip" | sort)" = "$expected"
  unzip -q -o "$first/dist/$name.zip" -d "$unpacked"
  check "$name: SHA256SUMS" sh -c "cd '$unpacked/$name' && sha256sum -c --strict SHA256SUMS"
done
tar -xzf "$first/dist/$linux.tar.gz" -C "$unpacked"
check "$linux.tar.gz holds the library, header, CMake and pkg-config packages, pavik, its manual, the README and the licence" \
  test -x "$unpacked/$linux/bin/pavik" -a -f "$unpacked/$linux/include/PavikII.h" \
  -a -f "$unpacked/$linux/share/doc/PavikII/LICENSE" \
  -a -L "$unpacked/$linux/lib/libPavikII.so" \
  -a -f "$unpacked/$linux/lib/cmake/PavikII/PavikIIConfig.cmake" \
  -a -f "$unpacked/$linux/lib/pkgconfig/pavikii.pc" \
  -a -f "$unpacked/$linux/README.txt" \
  -a -f "$unpacked/$linux/share/doc/PavikII/pavik.md"

# Windows: headers, the import libraries, the vectors, under Wine.
prefix=$work/wineprefix
check "Wine prefix" tests/windows/wine.sh setup "$prefix"
for target in i686:win32:i386:wine x86_64:win64:x86-64:wine64; do
  IFS=: read -r triplet platform machine loader <<<"$target"
  dir=$unpacked/PavikII-$version-$platform
  [ "$loader" = wine64 ] && [ -x /usr/lib/wine/wine64 ] && loader=/usr/lib/wine/wine64
  check "$platform DLL headers" cmake -DOBJDUMP=$triplet-w64-mingw32-objdump \
    "-DDLL=$dir/Pavik II.dll" -DMACHINE=$machine -P tests/windows/check_pe.cmake
  check "$platform: link with PavikII.lib (clang, lld-link)" sh -c "
    clang --target=$triplet-pc-windows-msvc -ffreestanding -O2 -Wall -Wextra -Werror \
      -I'$dir' -c tests/windows/link_test.c -o '$dir/msvc_link.obj' &&
    lld-link /nologo /nodefaultlib /subsystem:console /entry:link_test_entry \
      '/out:$dir/msvc_link.exe' '$dir/msvc_link.obj' '$dir/PavikII.lib'"
  check "$platform: link with libPavikII.dll.a (MinGW-w64)" \
    $triplet-w64-mingw32-gcc -O2 -Wall -Wextra -Werror -ffreestanding -nostdlib \
    -e link_test_entry -I"$dir" tests/windows/link_test.c -o "$dir/mingw_link.exe" \
    -L"$dir" -lPavikII
  for exe in msvc_link.exe mingw_link.exe; do
    check "$platform: $exe runs and gets the documented bits" \
      tests/windows/wine.sh run "$prefix" "$loader" "$dir" "$exe"
  done
  check "$platform: host test built" $triplet-w64-mingw32-gcc -O2 -Wall -Wextra -Werror \
    -static-libgcc -Iinclude -Itests/conformance tests/windows/host_test.c \
    tests/conformance/replay.c -o "$dir/host_test.exe"
  tests/windows/wine.sh run "$prefix" "$loader" "$dir" host_test.exe "$vectors" \
    >"$logs/bundle-$platform.log" 2>&1
  check "$platform: the bundle's DLL replays the vectors" \
    grep -Eq '^[1-9][0-9]* passed, 0 failed' "$logs/bundle-$platform.log"
done

# Linux: the CMake package, pavik, the vectors.
lin=$unpacked/$linux
check "$linux: tests/consumer builds with its CMake package and runs" sh -c "
  cmake -S tests/consumer -B '$work/consumer' -G Ninja -DCMAKE_PREFIX_PATH='$lin' >/dev/null &&
  cmake --build '$work/consumer' >/dev/null &&
  '$work/consumer/consumer_c' && '$work/consumer/consumer_cxx'"
# pkg-config as a C user outside CMake takes the library: the unpacked
# folder's lib/pkgconfig on PKG_CONFIG_PATH, nothing else.
touch_levels_with_pkg_config() {
  local flags libdir
  flags=$(PKG_CONFIG_PATH="$lin/lib/pkgconfig" pkg-config --cflags --libs pavikii) &&
    libdir=$(PKG_CONFIG_PATH="$lin/lib/pkgconfig" pkg-config --variable=libdir pavikii) &&
    [ "$(realpath "$libdir")" = "$(realpath "$lin/lib")" ] &&
    cc -Wall -Wextra -Wfloat-equal -Werror examples/touch_levels.c $flags \
      -Wl,-rpath,"$libdir" -o "$work/touch_levels" &&
    "$work/touch_levels" >"$work/touch_levels.txt" &&
    grep -Eq '^ +1 +11\.0000 +11\.3660 +9\.6340$' "$work/touch_levels.txt"
}
check "$linux: pkg-config builds examples/touch_levels.c against the unpacked folder; it runs" \
  touch_levels_with_pkg_config
# README.txt's program, built and run with its own pkg-config commands, DIR
# being the unpacked folder.
readme_program() {
  local readme=$lin/README.txt app=$work/readme-app
  mkdir -p "$app" &&
    sed -n '/^  #include <PavikII.h>/,/^  }$/s/^  //p' "$readme" >"$app/app.c" &&
    sed -n '/^  export PKG_CONFIG_PATH/,/^  \.\/app$/s/^  //p' "$readme" |
    sed "s|DIR|$lin|g" >"$app/commands.sh" &&
    grep -q pkg-config "$app/commands.sh" &&
    (cd "$app" && sh -e commands.sh) >"$app/output.txt" &&
    grep -qx 'next upper touch level: 13.7321' "$app/output.txt"
}
check "$linux: README.txt's C program builds with its pkg-config commands and runs" readme_program
check "$linux: pavik runs from the unpacked folder" \
  "$lin/bin/pavik" examples/prices.csv --last
check "$linux: dlopen host built" cc -O2 -Wall -Wextra -Werror -Iinclude \
  -Itests/conformance tests/conformance/dlopen_host.c tests/conformance/replay.c \
  -o "$work/dlopen_host" -ldl -lpthread
"$work/dlopen_host" "$lin/lib/libPavikII.so" "$vectors" >"$logs/bundle-linux.log" 2>&1
check "$linux: the bundle's library replays the vectors" \
  grep -Eq '^[1-9][0-9]* passed, 0 failed' "$logs/bundle-linux.log"

if [ $failures -ne 0 ]; then
  echo "package tests: $failures FAILED"
  exit 1
fi
echo "package tests: all passed"
