#!/usr/bin/env bash
# Runs every benchmark (bench/<area>/run.sh). Each prints its figures as
# ratios against a baseline measured in the same run. The front end is built
# first, so the host benchmark measures the real page; the database is
# stopped at the end if this command started it.
source "$(dirname "$0")/lib.sh"
ensure_packages
ensure_npm
ensure_secrets
log "building the front end"
(cd "$REPO/web" && QB_CLOUD_URL="http://127.0.0.1:$API_PORT" QB_CLOUD_PUBLISHABLE_KEY="$QB_PUBLISHABLE_KEY" npm run -s build)
build_native Release
pg_start
trap pg_stop_if_started EXIT
export QB_REPO="$REPO" QB_DATA_DIR="$DATA" QB_BUILD="$BUILD" PGHOST=127.0.0.1 PGPORT="$PG_PORT"
for b in "$REPO"/bench/*/run.sh; do
  [[ -f $b ]] || continue
  log "=== bench $(basename "$(dirname "$b")")"
  bash "$b"
done
