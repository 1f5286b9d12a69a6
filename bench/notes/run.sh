#!/usr/bin/env bash
# Player search: 5,000 players with 50,000 notes searched for a two-letter
# query, against one linear scan of the names in the same run.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here/../../web"
npx vitest run --config "$here/vitest.config.mts" --reporter=dot "$@"
