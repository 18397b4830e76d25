#!/bin/sh
# Installs what building and testing need, from Debian's packages. When
# another program holds the package manager's lock (a fresh machine often
# runs its automatic updates), it waits for it with a message.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib/steps.sh

packages="build-essential cmake ninja-build pkg-config python3 \
  juce-modules-source libeigen3-dev \
  libgtest-dev libgmock-dev libbenchmark-dev libebur128-dev libfftw3-dev libspeexdsp-dev libxtst-dev \
  python3-numpy python3-scipy xvfb xauth sox clang-format"

missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing="$missing $package"
done
[ -z "$missing" ] && exit 0

apt_locks="/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock"

# "pid lock-file" of a process holding one of the package manager's locks,
# empty when none does; read from /proc/locks, so it needs no privileges.
apt_lock_holder() {
  for lock in $apt_locks; do
    [ -e "$lock" ] || continue
    inode=$(stat -c %i "$lock")
    pid=$(awk -v inode="$inode" '{ for (i = 2; i <= NF; i++) if ($i ~ (":" inode "$")) { print $(i - 1); exit } }' /proc/locks)
    [ -n "$pid" ] && { echo "$pid $lock"; return; }
  done
  return 0
}

wait_for_apt() {
  waited=0
  while holder=$(apt_lock_holder) && [ -n "$holder" ]; do
    if [ "$waited" -eq 0 ]; then
      pid=${holder%% *}
      name=$(cat "/proc/$pid/comm" 2>/dev/null || echo "?")
      echo "    waiting for the package manager: $name (process $pid) holds ${holder#* }"
    elif [ $((waited % 60)) -eq 0 ]; then
      echo "    still waiting for the package manager ($((waited / 60)) min)"
    fi
    if [ "$waited" -ge 1800 ]; then
      echo "The package manager stayed busy for 30 minutes; try again later." >&2
      exit 1
    fi
    sleep 5
    waited=$((waited + 5))
  done
}

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
# sudo asks for a password before the output goes to the log.
[ -z "$sudo" ] || sudo -v
# Should another program take the lock between the check and the call, apt
# itself waits for it.
apt_get="$sudo env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=600"
echo "Packages to install:$missing"
wait_for_apt
# shellcheck disable=SC2086
step "Updating apt's package lists" build/logs/apt-update.log $apt_get update
wait_for_apt
# shellcheck disable=SC2086
step "Installing the packages with apt" build/logs/apt-install.log \
  $apt_get install -y --no-install-recommends $missing
