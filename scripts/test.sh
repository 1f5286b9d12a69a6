#!/usr/bin/env bash
# Runs every test suite: sets up what is missing, builds, starts PostgreSQL and
# test instances of the backend server, then each script in scripts/suites in
# name order. Ends with one summary line.
source "$(dirname "$0")/lib.sh"

ensure_packages
ensure_npm
log "building (release)"
build_native Release
log "building (address/undefined sanitizer) for the C++ tests"
BUILD="$REPO/build-asan" QB_CMAKE_ARGS="-DQB_SANITIZE=ON -DQB_WERROR=ON" build_native Debug

pg_start
export QB_API_PORT_TEST="${QB_API_PORT_TEST:-54331}" QB_API_PORT_CAPPED="${QB_API_PORT_CAPPED:-54332}"
PIDS=()
cleanup() {
  for p in "${PIDS[@]+"${PIDS[@]}"}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  pg_stop_if_started
}
trap cleanup EXIT
server_start "$QB_API_PORT_TEST" --dev; PIDS+=("$SERVER_PID")
server_start "$QB_API_PORT_CAPPED" --dev --max-rows 50; PIDS+=("$SERVER_PID")
export QB_API_URL="http://127.0.0.1:$QB_API_PORT_TEST" QB_API_URL_CAPPED="http://127.0.0.1:$QB_API_PORT_CAPPED"
export QB_REPO="$REPO" QB_DATA_DIR="$DATA" QB_BUILD="$BUILD"
export PGHOST=127.0.0.1 PGPORT="$PG_PORT"
export QB_FAILURE_SUMMARY="$DATA/failure-summary.txt"
: >"$QB_FAILURE_SUMMARY"

passed=0; failed=0; failed_names=()
for suite in "$REPO"/scripts/suites/*.sh; do
  name="$(basename "$suite" .sh)"
  if [[ -n ${QB_ONLY:-} && $name != *"$QB_ONLY"* ]]; then continue; fi
  log "=== suite $name"
  if bash "$suite"; then passed=$((passed+1)); log "=== suite $name passed"
  else failed=$((failed+1)); failed_names+=("$name"); log "=== suite $name FAILED"; fi
done
if ((failed)); then
  if [[ -s $QB_FAILURE_SUMMARY ]]; then echo "--- what failed first"; head -n 80 "$QB_FAILURE_SUMMARY"; fi
  log "failed suites: ${failed_names[*]}"
fi
echo "suites: $passed passed, $failed failed"
((failed == 0))
