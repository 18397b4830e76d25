#!/bin/sh
# Builds the spectral-correction thread-safety tests with ThreadSanitizer into
# build/tsan (or $ORVALIS2_TSAN_BUILD_DIR) and runs them; fails on any test
# failure or sanitizer report. Output goes to logs in that folder.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib/steps.sh
dir=${ORVALIS2_TSAN_BUILD_DIR:-build/tsan}
step "Configuring the ThreadSanitizer build" "$dir/logs/configure.log" \
  cmake -S tests/tsan -B "$dir" -G Ninja
step "Building the thread-safety tests with ThreadSanitizer" "$dir/logs/build.log" \
  cmake --build "$dir" --parallel "$(nproc 2>/dev/null || echo 2)"
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}"
step "Running the thread-safety tests under ThreadSanitizer" "$dir/logs/test.log" \
  "$dir"/orvalis2_eq_threads --gtest_brief=1
