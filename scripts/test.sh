#!/bin/sh
# Fresh Debian machine to a full test run: installs the dependencies, builds
# everything and runs every test (the equaliser's thread-safety test under
# ThreadSanitizer, then the unit tests and the real-host test).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
./scripts/test-tsan.sh
jobs=$(nproc 2>/dev/null || echo 2)
cd build
# Tests that open windows need a display; a virtual one serves headless machines.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  exec xvfb-run -a ctest --output-on-failure --parallel "$jobs"
fi
exec ctest --output-on-failure --parallel "$jobs"
