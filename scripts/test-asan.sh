#!/bin/sh
# Builds the checks of tests/asan with AddressSanitizer into build/asan (or
# $ORVALIS2_ASAN_BUILD_DIR) and runs them: the host-state fuzz test, and the
# main build's real-host test (scripts/build.sh builds it) on the plug-in's
# instrumented VST3 and LV2 binaries with the editor opened and closed ten
# times per format, on a virtual display when there is no display. Fails on
# any test failure or sanitizer report. Output goes to logs in that folder.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib/steps.sh
dir=${ORVALIS2_ASAN_BUILD_DIR:-build/asan}
step "Configuring the AddressSanitizer build" "$dir/logs/configure.log" \
  cmake -S tests/asan -B "$dir" -G Ninja
step "Building the checks with AddressSanitizer" "$dir/logs/build.log" \
  cmake --build "$dir" --parallel "$(nproc 2>/dev/null || echo 2)" --target orvalis2_asan
export ASAN_OPTIONS="halt_on_error=1 detect_leaks=1 ${ASAN_OPTIONS:-}"
display=""
if [ -z "${DISPLAY:-}" ]; then display="xvfb-run -a"; fi
# shellcheck disable=SC2086
step "Running the checks under AddressSanitizer" "$dir/logs/test.log" \
  $display ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc 2>/dev/null || echo 2)"
