#!/bin/sh
# Screenshot of the plug-in's editor as a user sees it: starts the preview tool
# (the processor running on a recording in real time, its editor in a window)
# on a virtual display, waits, and saves the window as a PNG.
#
#   scripts/screenshot.sh [output.png] [seconds] [preview arguments...]
#
# Defaults: build/screenshots/editor.png, 4 seconds, the bundled example.
# Further arguments go to the preview: an input recording and parameter
# changes, e.g. `--set eq_static=1@3` to freeze the spectral correction.
# Needs a built preview (scripts/build.sh), xvfb-run, xprop and ImageMagick's
# import (Debian: xvfb x11-utils imagemagick).
# The preview runs with a fresh settings folder, so the editor is at 100 %.
set -eu

absolute() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }

script=$(absolute "$0")
root=$(cd "$(dirname "$script")/.." && pwd)

if [ "${1:-}" = "--on-display" ]; then
  output=$2 seconds=$3
  shift 3
  # A display without a window manager lacks atoms that the framework's
  # windows use; intern them as a window manager would (the server keeps them,
  # as it runs with -noreset).
  for atom in WM_PROTOCOLS WM_STATE; do
    xprop -root -f "$atom" 8s -set "$atom" "" && xprop -root -remove "$atom"
  done
  "$root/build/tools/orvalis2-preview" "$@" --seconds $((seconds + 10)) &
  preview=$!
  sleep "$seconds"
  status=0
  import -window "Orvalis2 Preview" "$output" || status=$?
  kill "$preview" 2>/dev/null || true
  wait "$preview" 2>/dev/null || true
  exit "$status"
fi

output=$(absolute "${1:-$root/build/screenshots/editor.png}")
seconds=${2:-4}

for tool in xvfb-run xprop import; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is missing (apt-get install xvfb x11-utils imagemagick)" >&2; exit 1; }
done
[ -x "$root/build/tools/orvalis2-preview" ] || { echo "build/tools/orvalis2-preview is missing: run scripts/build.sh" >&2; exit 1; }

mkdir -p "$(dirname "$output")"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
shift $(( $# < 2 ? $# : 2 ))
HOME=$home xvfb-run -a -s "-noreset -screen 0 1600x900x24" "$script" --on-display "$output" "$seconds" "$@"
echo "Saved $output"
