#!/usr/bin/env bash
# Bankroll benchmark: every site's balance over 50,000 sessions and 10,000
# transactions on 40 sites, against one pass summing the same rows per site.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
REPO="$(cd "$HERE/../.." && pwd)"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
(cd "$REPO/web" && npx --no-install rolldown "$HERE/bench.ts" --platform node --format esm --file "$TMP/bench.mjs" >/dev/null)
node "$TMP/bench.mjs"
