# Shared by the package-*.sh scripts (sourced, from the checkout's root):
# the version, the dates and folders, and writing reproducible archives.
#
# Every archive is a function of the sources alone: files in name order,
# modes 644 (755 for programs and folders), owner 0, every date
# SOURCE_DATE_EPOCH (by default the time of the last commit), no build path
# in any binary (-ffile-prefix-map, in $prefix_map for the compilers).

die() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

version=$(sed -n 's/^project(PavikII VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || die "no project(PavikII VERSION ...) in CMakeLists.txt"

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
    die "not a git checkout: set SOURCE_DATE_EPOCH to the sources' date (seconds since 1970)"
fi
case $SOURCE_DATE_EPOCH in
  '' | *[!0-9]*) die "SOURCE_DATE_EPOCH is not a number of seconds: '$SOURCE_DATE_EPOCH'" ;;
esac
export SOURCE_DATE_EPOCH
export TZ=UTC LC_ALL=C
umask 022

mkdir -p "${PAVIKII_DIST:-dist}" "${PAVIKII_PACKAGE_BUILD:-build-package}"
dist=$(cd "${PAVIKII_DIST:-dist}" && pwd)
build=$(cd "${PAVIKII_PACKAGE_BUILD:-build-package}" && pwd)
prefix_map="-ffile-prefix-map=$PWD=. -ffile-prefix-map=$build=build"

# Modes and dates of everything under a folder, made those of the sources.
normalize() {
  find "$1" -type d -exec chmod 755 {} +
  find "$1" -type f ! -perm /111 -exec chmod 644 {} +
  find "$1" -type f -perm /111 -exec chmod 755 {} +
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# checksums DIR: DIR/SHA256SUMS for every file under DIR.
checksums() {
  (cd "$1" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | sort |
    xargs -d '\n' sha256sum >SHA256SUMS)
}

# zip_folder PARENT NAME OUT: NAME (a folder in PARENT) as the zip OUT.
zip_folder() {
  normalize "$1/$2"
  rm -f "$3"
  (cd "$1" && find "$2" -type f | sort | zip -X -q "$3" -@)
  echo "wrote $3"
}

# tar_folder PARENT NAME OUT: NAME (a folder in PARENT) as the .tar.gz OUT.
tar_folder() {
  normalize "$1/$2"
  rm -f "$3"
  (cd "$1" && tar --format=gnu --sort=name --mtime="@$SOURCE_DATE_EPOCH" \
    --owner=0 --group=0 --numeric-owner -cf - "$2") | gzip -n -9 >"$3"
  echo "wrote $3"
}

# sums DIR FILE NAME...: the SHA-256 of the named files in DIR, in DIR/FILE.
sums() {
  local dir=$1 file=$2
  shift 2
  (cd "$dir" && sha256sum "$@" >"$file")
}
