#!/usr/bin/env bash
# Reports: runReport aggregating 20,000 sessions into 5 series grouped by
# week, against one grouped summing pass over the same rows, same run.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here/../../web"
npx vitest run --config "$here/vitest.config.mts" --reporter=dot "$@"
