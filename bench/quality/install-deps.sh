#!/bin/sh
# Installs what the quality benchmark needs beyond the build (scripts/install-deps.sh):
# the other denoisers it compares with, and numpy / scipy for the measures.
# Debian packages only; RNNoise comes from npm into the benchmark's cache (run.sh).
set -eu

packages="ffmpeg libspeexdsp-dev pkg-config gcc \
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad \
  python3 python3-numpy python3-scipy"
# Node.js may come from elsewhere; Debian's is only needed where there is none.
command -v node >/dev/null 2>&1 || packages="$packages nodejs"
command -v npm >/dev/null 2>&1 || packages="$packages npm"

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
