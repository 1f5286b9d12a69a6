#!/usr/bin/env bash
# Cold start to first contentful paint, and resident memory after settling, of
# the desktop host against a bare WebKitGTK window showing the same front-end
# files. Runs each program RUNS times (alternating, fresh profile each time) on
# a private X server and prints the medians and their ratios; then the
# signed-in Dashboard start-up against a bare web view (dashboard.sh).
set -euo pipefail
REPO="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="${QB_BUILD:-$REPO/build}"
RUNS="${RUNS:-5}"
SETTLE_MS="${SETTLE_MS:-2000}"
HOST="$BUILD/src/quillarbent"
BARE="$BUILD/bench/host/qb_bench_bare_webview"
PROBE="$BUILD/bench/host/qb_bench_first_paint"
for f in "$HOST" "$BARE" "$PROBE"; do
  [[ -x $f ]] || { echo "missing $f: build first (cmake --build build)" >&2; exit 1; }
done
# The host embeds web/dist when it exists, else its placeholder page.
PAGE="$REPO/web/dist"
[[ -f $PAGE/index.html ]] || PAGE="$REPO/src/placeholder"

# Measure on a private X server and session bus.
if [[ -z ${QB_BENCH_ON_DISPLAY:-} ]]; then
  exec "$REPO/scripts/with-display.sh" env QB_BENCH_ON_DISPLAY=1 bash "$0" "$@"
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

measure() {  # name program [args...] -> appends "first_paint_ms rss_kb pss_kb" to $work/name
  local name="$1"; shift
  local home="$work/run-$name-$RANDOM"
  mkdir -p "$home/data" "$home/cache" "$home/config" "$home/runtime"
  chmod 700 "$home/runtime"
  local line
  line="$(XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config" \
    XDG_RUNTIME_DIR="$home/runtime" HOME="$home" "$PROBE" "$SETTLE_MS" "$@")" ||
    { echo "bench/host: a $name run failed" >&2; rm -rf "$home"; return 0; }
  echo "$line" | sed -E 's/first_paint_ms=([0-9.]+) rss_kb=([0-9]+) pss_kb=([0-9]+)/\1 \2 \3/' >>"$work/$name"
  rm -rf "$home"
}

median() {  # file column
  sort -n -k"$2","$2" "$1" | awk -v c="$2" '{v[NR]=$c} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'
}

for _ in $(seq 1 "$RUNS"); do
  measure bare "$BARE" "$PAGE"
  measure host "$HOST"
done

[[ -s $work/host && -s $work/bare ]] || { echo "bench/host: no measurements" >&2; exit 1; }
h_fp=$(median "$work/host" 1); b_fp=$(median "$work/bare" 1)
h_rss=$(median "$work/host" 2); b_rss=$(median "$work/bare" 2)
h_pss=$(median "$work/host" 3); b_pss=$(median "$work/bare" 3)
echo "host start-up, median of $(wc -l <"$work/host") runs each (page: ${PAGE#"$REPO"/})"
awk -v h="$h_fp" -v b="$b_fp" 'BEGIN {printf "  cold start to first paint: host %.0f ms, bare web view %.0f ms, ratio %.2f\n", h, b, h / b}'
awk -v h="$h_rss" -v b="$b_rss" 'BEGIN {printf "  resident memory (RSS, process tree): host %.0f MiB, bare web view %.0f MiB, ratio %.2f\n", h / 1024, b / 1024, h / b}'
awk -v h="$h_pss" -v b="$b_pss" 'BEGIN {printf "  proportional memory (PSS, process tree): host %.0f MiB, bare web view %.0f MiB, ratio %.2f\n", h / 1024, b / 1024, h / b}'
bash "$REPO/bench/host/dashboard.sh"
