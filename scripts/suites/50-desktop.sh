#!/usr/bin/env bash
# Desktop host tests (ctest label gui) on a private X server and session bus,
# against the release build.
set -euo pipefail
cd "$QB_BUILD"
mkdir -p test-artifacts
"$QB_REPO/scripts/with-display.sh" ctest --output-on-failure -L gui -j4
