#!/bin/sh
# Fresh Debian machine to a cleaned example: installs the dependencies, builds
# the plug-in in every format, and runs the offline renderer over the bundled
# noisy-speech example.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
./build/tools/orvalis2-render examples/noisy_speech.wav examples/noisy_speech.cleaned.wav "$@"
echo
echo "Plug-ins built in build/Orvalis2_artefacts/Release/ (VST3, LV2, Standalone)."
