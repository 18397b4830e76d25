#!/bin/sh
# Configures and builds everything (plug-in formats, tools, tests, benchmarks)
# into ./build. Extra arguments go to the build tool (e.g. a target name).
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --parallel "$jobs" "$@"
