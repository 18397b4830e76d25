#!/bin/sh
# Regenerates the editor's raster pictures from their SVG sources in assets/art/.
#
# Needs Debian's librsvg2-bin (rsvg-convert) and imagemagick (convert), and the
# system python for the background. The build itself only uses the committed
# results in assets/images/; run this after editing a source.
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
art="$root/assets/art"
images="$root/assets/images"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 8-bit RGBA PNG without time stamps, so unchanged sources give unchanged files.
rgba_png() { # source.svg size output.png
    rsvg-convert -w "$2" -h "$2" "$1" -o "$work/raw.png"
    convert "$work/raw.png" -strip -define png:exclude-chunks=date,time PNG32:"$3"
}

rgba_png "$art/quarvel_logo.svg" 96 "$images/quarvel_logo.png"
for icon in noise_reduction_icon dynamics_icon spectral_correction_icon loudness_icon; do
    rgba_png "$art/$icon.svg" 105 "$images/$icon.png"
done

/usr/bin/python3 "$root/tools/assets/make_background_svg.py" > "$art/background.svg"
rsvg-convert -w 2000 -h 1125 "$art/background.svg" -o "$work/background.png"
convert "$work/background.png" -alpha off -strip -interlace none -sampling-factor 4:2:0 \
    -quality 80 "$images/background.jpg"
