#!/bin/sh
# Builds the spectral-correction thread-safety test with ThreadSanitizer into
# build/tsan (or $ORVALIS2_TSAN_BUILD_DIR) and runs it; fails on any test
# failure or sanitizer report.
set -eu
cd "$(dirname "$0")/.."
dir=${ORVALIS2_TSAN_BUILD_DIR:-build/tsan}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S tests/tsan -B "$dir" -G Ninja >/dev/null
cmake --build "$dir" --parallel "$jobs" >/dev/null
TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}" \
  "$dir"/Orvalis2_artefacts/RelWithDebInfo/orvalis2_eq_threads --gtest_brief=1
