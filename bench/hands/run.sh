#!/usr/bin/env bash
# Hand-history benchmark: hands parsed per second on a generated file, and seven-card
# evaluations per second beside a native reference evaluator run on the same random hands.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
REPO="$(cd "$HERE/../.." && pwd)"
BUILD="${QB_BUILD:-$REPO/build}"
HANDS="${QB_BENCH_HANDS:-100000}"
EVALS="${QB_BENCH_EVALS:-20000000}"
SEED=20261217

TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT

native="$BUILD/bench/hands/hands_eval_native"
if [[ ! -x $native ]]; then
  native="$TMP/hands_eval_native"
  c++ -O2 -std=c++20 -Wall -Wextra -o "$native" "$HERE/native_eval.cpp"
fi

(cd "$REPO/web" && npx --no-install rolldown "$HERE/bench.ts" --platform node --format esm --file "$TMP/bench.mjs" >/dev/null)

node "$TMP/bench.mjs" generate "$TMP/hands.txt" "$HANDS"
node "$TMP/bench.mjs" parse "$TMP/hands.txt"

ts_line="$(node "$TMP/bench.mjs" eval "$EVALS" "$SEED")"
native_line="$("$native" "$EVALS" "$SEED")"
echo "$ts_line"
echo "$native_line"

rate() { sed -E 's/.* ([0-9]+) per second.*/\1/' <<<"$1"; }
sum() { sed -E 's/.*checksum ([0-9]+).*/\1/' <<<"$1"; }
if [[ $(sum "$ts_line") != "$(sum "$native_line")" ]]; then
  echo "eval: checksums differ between the script and the native evaluator" >&2
  exit 1
fi
awk -v ts="$(rate "$ts_line")" -v nat="$(rate "$native_line")" \
  'BEGIN { printf "eval: native / script = %.2fx (script runs at %.0f%% of native speed); checksums agree\n", nat / ts, 100 * ts / nat }'
