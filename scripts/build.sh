#!/bin/sh
# Configures and builds everything (plug-in formats, tools, tests, benchmarks)
# into ./build, or only the targets named as arguments. The build's output
# goes to build/logs/build.log.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib/steps.sh
if [ $# -eq 0 ]; then
  build_targets "Building the plug-in, the tools, the tests and the benchmarks"
else
  build_targets "Building $*" "$@"
fi
