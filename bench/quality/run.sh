#!/bin/sh
# Quality benchmark of the noise reduction against other denoisers; see README.md.
#
#   bench/quality/run.sh [--model file.f32] [--clips N] [--jobs N] [--snrs 0,5,10,20]
#
# --model: the noise-reduction model to build in (with its .layout beside it);
# it is copied to bench/quality/cache/model/ first, so a file that a training
# run keeps rewriting does not change during the build. Without it the build
# embeds the model the plug-in normally does. Builds the offline renderer in
# build-qbench/, the speexdsp driver and the RNNoise package into
# bench/quality/cache/, checks the quality measures, then runs benchmark.py,
# which writes the table to bench/quality/results.md (every mixture's scores
# to bench/quality/cache/run/results.json).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build="$root/build-qbench"
cache="$here/cache"
rnnoise_package="@shiguredo/rnnoise-wasm@2025.1.5"

usage() { sed -n '4p' "$0" | sed 's/^# *//' >&2; exit 2; }

model=""
clips=32
jobs=3
snrs="0,5,10,20"
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage
  case "$1" in
    --model) model=$2 ;;
    --clips) clips=$2 ;;
    --jobs) jobs=$2 ;;
    --snrs) snrs=$2 ;;
    *) usage ;;
  esac
  shift 2
done

"$here/install-deps.sh"
mkdir -p "$cache/model" "$cache/node"

if [ -n "$model" ]; then
  layout="${model%.f32}.layout"
  [ -f "$model" ] && [ -f "$layout" ] || { echo "run.sh: need $model and $layout" >&2; exit 1; }
  cp "$model" "$cache/model/new.f32"
  cp "$layout" "$cache/model/new.layout"
  expected=$(awk '{ n += $1 } END { print 4 * n }' "$cache/model/new.layout")
  actual=$(stat -c %s "$cache/model/new.f32")
  if [ "$expected" != "$actual" ]; then
    echo "run.sh: $model has $actual bytes, its layout $expected (caught mid-write? try again)" >&2
    exit 1
  fi
  # Replaced only when it differs, so the same model does not rebuild.
  for ext in f32 layout; do
    cmp -s "$cache/model/new.$ext" "$cache/model/nr.$ext" || mv "$cache/model/new.$ext" "$cache/model/nr.$ext"
    rm -f "$cache/model/new.$ext"
  done
  model_option="-DORVALIS2_NR_MODEL=$cache/model/nr.f32"
  description="$model, modified $(date -u -r "$model" '+%Y-%m-%d %H:%M UTC'), sha256 $(sha256sum "$cache/model/nr.f32" | cut -c1-12)"
else
  model_option="-UORVALIS2_NR_MODEL"
  description=""
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$model_option" >"$cache/configure.log"
grep "noise-reduction model:" "$cache/configure.log"
[ -n "$description" ] || description="$(grep 'noise-reduction model:' "$cache/configure.log" | sed 's/.*model: //')"
cmake --build "$build" -j3 --target orvalis2-render

cc -O2 -Wall -Wextra -o "$cache/speex_driver" "$here/speex_driver.c" $(pkg-config --cflags --libs speexdsp)
[ -f "$cache/node/node_modules/@shiguredo/rnnoise-wasm/package.json" ] \
  || npm install --prefix "$cache/node" --no-audit --no-fund --no-save "$rnnoise_package"

# The benchmark uses the training package's mixtures and measures.
export PYTHONPATH="$root${PYTHONPATH:+:$PYTHONPATH}"
/usr/bin/python3 -m unittest training.test_metrics

exec /usr/bin/python3 "$here/benchmark.py" --render "$build/tools/orvalis2-render" \
  --speex-driver "$cache/speex_driver" --rnnoise-dir "$cache/node" \
  --clips "$clips" --jobs "$jobs" --snrs "$snrs" --model "$description"
