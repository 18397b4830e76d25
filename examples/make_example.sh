#!/bin/sh
# Regenerates examples/noisy_speech.wav: a synthetic voice (espeak-ng) over
# pink noise and a little mains hum, 48 kHz mono. Made by the project; free to
# redistribute.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

espeak-ng -v en-us -s 150 -w "$tmp/voice.wav" \
  "Welcome to the show. Today we talk about recording speech at home. A quiet room helps, but a little noise always gets in. Let us hear how it sounds after cleaning."
sox "$tmp/voice.wav" -r 48000 -b 32 -e floating-point "$tmp/voice48.wav" pad 0.5 0.5 gain -n -14
duration=$(soxi -D "$tmp/voice48.wav")
sox -n -r 48000 -b 32 -e floating-point "$tmp/pink.wav" synth "$duration" pinknoise gain -n -34
sox -n -r 48000 -b 32 -e floating-point "$tmp/hum.wav" synth "$duration" sine 50 sine 150 remix 1,2 gain -n -46
sox -m -v 1 "$tmp/voice48.wav" -v 1 "$tmp/pink.wav" -v 1 "$tmp/hum.wav" -b 16 noisy_speech.wav
soxi noisy_speech.wav
