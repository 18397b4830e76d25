#!/bin/sh
# Checks that every tracked C++ file is formatted as .clang-format says;
# prints the places that differ and fails when one does. To format them:
#   clang-format -i $(git ls-files '*.cpp' '*.h')
set -eu
cd "$(dirname "$0")/.."
# shellcheck disable=SC2046 # one argument per file
clang-format --dry-run -Werror $(git ls-files '*.cpp' '*.h')
