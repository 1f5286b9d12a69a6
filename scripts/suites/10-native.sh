#!/usr/bin/env bash
# C++ unit tests, built with the address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$QB_REPO/build-asan"
ctest --output-on-failure -j8 -LE gui
