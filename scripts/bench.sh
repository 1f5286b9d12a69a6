#!/usr/bin/env bash
# Runs every benchmark (bench/<area>/run.sh). Each prints its figures as
# ratios against a baseline measured in the same run.
source "$(dirname "$0")/lib.sh"
ensure_packages
ensure_npm
build_native Release
pg_start
export QB_REPO="$REPO" QB_DATA_DIR="$DATA" QB_BUILD="$BUILD" PGHOST=127.0.0.1 PGPORT="$PG_PORT"
for b in "$REPO"/bench/*/run.sh; do
  [[ -f $b ]] || continue
  log "=== bench $(basename "$(dirname "$b")")"
  bash "$b"
done
