#!/usr/bin/env bash
# Workbook import benchmark: a 20,000-row session workbook read, classified and
# extracted as the import does, against the spreadsheet library's plain read.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
REPO="$(cd "$HERE/../.." && pwd)"
# The bundle sits under web/node_modules so node finds the spreadsheet library.
TMP="$(mktemp -d "$REPO/web/node_modules/.qb-bench-import.XXXXXX")"
trap 'rm -rf "$TMP"' EXIT
(cd "$REPO/web" && npx --no-install rolldown "$HERE/bench.ts" --platform node --format esm --external @e965/xlsx --file "$TMP/bench.mjs" >/dev/null)
node "$TMP/bench.mjs" "${QB_BENCH_IMPORT_ROWS:-20000}" 5
