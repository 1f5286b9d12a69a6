#!/usr/bin/env bash
# Sessions page: filter, group into logical sessions and sort 20,000 session
# rows (2,000 tournament groups) against one plain sort of the same rows,
# measured in the same run.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here/../../web"
npx vitest run --config "$here/vitest.config.mts" --reporter=dot "$@"
