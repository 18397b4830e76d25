#!/bin/sh
# Installs what building and testing need, from Debian's packages.
set -eu

packages="build-essential cmake ninja-build pkg-config python3 \
  juce-modules-source libeigen3-dev \
  libgtest-dev libgmock-dev libbenchmark-dev libebur128-dev \
  xvfb xauth"

missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing="$missing $package"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "Installing:$missing"
$sudo apt-get update -q
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing
