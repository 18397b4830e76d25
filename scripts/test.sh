#!/bin/sh
# Fresh Debian machine to a full test run: installs the dependencies, checks
# the C++ files' format, builds everything and runs every test (the
# equaliser's thread-safety test under ThreadSanitizer, the host-state fuzz
# test and the real-host test with the editor opened and closed on a plug-in
# built with AddressSanitizer, then the unit tests and the real-host test),
# and the plug-in validator on the VST3 and LV2 bundles when it is there (../shared/tools/validate-plugin.sh or
# $ORVALIS2_PLUGIN_VALIDATOR; required when ORVALIS2_REQUIRE_VALIDATOR=1).
# Each step's output goes to a log under build/; a failing step shows its
# log's end.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib/steps.sh
./scripts/install-deps.sh
step "Checking the C++ files' format (.clang-format)" build/logs/format.log ./scripts/check-format.sh
build_targets "Building the plug-in, the tools, the tests and the benchmarks"
./scripts/test-tsan.sh
./scripts/test-asan.sh

# Tests that open windows need a display; a virtual one serves headless machines.
display=""
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  display="xvfb-run -a"
fi
cd build
# shellcheck disable=SC2086
step "Running the unit tests and the host test" logs/ctest.log \
  $display ctest --output-on-failure --parallel "$(nproc 2>/dev/null || echo 2)"
cd ..

validator=${ORVALIS2_PLUGIN_VALIDATOR:-../shared/tools/validate-plugin.sh}
if [ -x "$validator" ]; then
  step "Validating the VST3 and LV2 bundles with pluginval (strictness 10, editor included)" \
    build/logs/pluginval.log "$validator" build/Orvalis2_artefacts/Release 10
  validated="passed"
elif [ "${ORVALIS2_REQUIRE_VALIDATOR:-0}" = 1 ]; then
  echo "The plug-in validator is missing: $validator (ORVALIS2_PLUGIN_VALIDATOR names another)" >&2
  exit 1
else
  validated="not run: no $validator"
fi

echo
grep -E "tests passed|tests failed" build/logs/ctest.log
echo "Thread-safety test under ThreadSanitizer: passed"
echo "Host-state fuzz test and host test with the editor under AddressSanitizer: passed"
echo "Plug-in validator at strictness 10: $validated"
echo "All tests passed in $(elapsed_since "$steps_started")."
