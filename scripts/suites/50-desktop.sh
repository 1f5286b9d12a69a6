#!/usr/bin/env bash
# Desktop host tests (ctest label gui) on a private X server and session bus,
# against the release build. The system-tray test runs on its own: every host
# started alongside it would dock its icon into the same tray.
set -euo pipefail
cd "$QB_BUILD"
mkdir -p test-artifacts
"$QB_REPO/scripts/with-display.sh" ctest --output-on-failure -L gui -E 'SystemTray' -j4
"$QB_REPO/scripts/with-display.sh" ctest --output-on-failure -L gui -R 'SystemTray'
