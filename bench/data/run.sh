#!/usr/bin/env bash
# Data layer: first pull of 50,000 session rows into the mirror against one
# raw bulkPut of the same rows (fake IndexedDB in Node), same run.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here/../../web"
npx vitest run --config "$here/vitest.config.mts" --reporter=dot "$@"
