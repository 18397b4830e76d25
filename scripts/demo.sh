#!/bin/sh
# Fresh Debian machine to a cleaned example: installs the dependencies, builds
# the plug-in (VST3, LV2, Standalone) and the offline renderer, runs the
# renderer over the bundled noisy-speech example and draws a spectrogram of
# the example before and after. Arguments go to the renderer (e.g.
# --set noise_reduction=30).
set -eu
cd "$(dirname "$0")/.."
. scripts/lib/steps.sh
./scripts/install-deps.sh
build_targets "Building the plug-in (VST3, LV2, Standalone) and the renderer" Orvalis2_All orvalis2-render

input=examples/noisy_speech.wav
output=examples/noisy_speech.cleaned.wav
picture=examples/noisy_speech.spectrogram.png
echo "==> Cleaning $input"
summary=$(./build/tools/orvalis2-render "$input" "$output" "$@")
echo "==> Drawing the spectrogram"
sox -M "$input" "$output" -n spectrogram -x 1000 -y 300 -z 100 \
  -t "Bundled example before (top) and after (bottom) the plug-in" -c "" -o "$picture"

echo "Done in $(elapsed_since "$steps_started")."
echo
echo "Plug-ins:    build/Orvalis2_artefacts/Release/ (VST3, LV2, Standalone)"
echo "Renderer:    build/tools/orvalis2-render (--help lists every parameter)"
echo "Spectrogram: $picture"
echo "Listen:      $input, then $output"
echo
echo "$summary"
