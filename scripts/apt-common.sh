# Shared by the setup*.sh scripts (sourced): apt_get, which waits for
# another apt or dpkg run to finish instead of failing (a fresh machine
# often runs one of its own at first boot: cloud-init, apt-daily).
#
# apt-get waits for dpkg's locks (/var/lib/dpkg/lock-frontend and
# /var/lib/dpkg/lock) when given DPkg::Lock::Timeout. In apt 2.6
# (bookworm) that does not cover the package lists' lock, which
# `apt-get update` takes (/var/lib/apt/lists/lock), nor the download
# cache's (/var/cache/apt/archives/lock): held by another run, either makes
# apt-get exit 100 at once ("Could not get lock"). apt_get then runs it
# again after a pause. It gives up after PAVIKII_APT_WAIT seconds in all
# (default 600), with apt-get's own error.

: "${PAVIKII_APT_WAIT:=600}"
export DEBIAN_FRONTEND=noninteractive

# apt_get ARGS...: apt-get ARGS, waiting for the locks other runs hold.
apt_get() {
  local started=$SECONDS log status left
  local - # the set -o below is this function's own
  set -o pipefail
  log=$(mktemp)
  while :; do
    left=$((PAVIKII_APT_WAIT - (SECONDS - started)))
    ((left > 0)) || left=0
    # apt-get's errors go to the terminal as they come, and to $log.
    status=0
    { apt-get -o "DPkg::Lock::Timeout=$left" "$@" 2>&1 1>&3 3>&- | tee "$log" >&2; } 3>&1 ||
      status=$?
    if ((status == 0)) || ! grep -q '^E: .*/lock' "$log" || ((SECONDS - started >= PAVIKII_APT_WAIT)); then
      rm -f "$log"
      return "$status"
    fi
    echo "$(basename "$0"): another apt run holds the lock named above; apt-get $1 again in 5 s" \
      "(waiting up to $PAVIKII_APT_WAIT s in all)" >&2
    sleep 5
  done
}
