#!/usr/bin/env bash
# C++ unit tests, built with the address and undefined-behaviour sanitizers,
# after a check that every C++ file keeps the committed format.
set -euo pipefail
cd "$QB_REPO"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
cd "$QB_REPO/build-asan"
ctest --output-on-failure -j8 -LE gui
