#!/usr/bin/env bash
# Runs Quillarbent locally: PostgreSQL, the backend server on loopback, the
# front end built against it, and the desktop host. When the backend server or
# the host ends, it says so and stops the rest; Ctrl+C stops everything.
source "$(dirname "$0")/lib.sh"

ensure_packages
ensure_npm
pg_start
PIDS=()
cleanup() {
  for p in "${PIDS[@]+"${PIDS[@]}"}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  pg_stop_if_started
  log "stopped"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The front end is built first so the host can embed it.
ensure_secrets
log "building the front end against http://127.0.0.1:$API_PORT"
(cd "$REPO/web" && QB_CLOUD_URL="http://127.0.0.1:$API_PORT" QB_CLOUD_PUBLISHABLE_KEY="$QB_PUBLISHABLE_KEY" npm run -s build)
build_native Release
server_start "$API_PORT" --dev
PIDS+=("$SERVER_PID")
declare -A WATCHED=(["$SERVER_PID"]="the backend server")
log "backend server on http://127.0.0.1:$API_PORT"

if [[ -x $BUILD/src/quillarbent ]]; then
  if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    fdfile="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 & PIDS+=("$!")
    for _ in $(seq 1 100); do [[ -s $fdfile ]] && break; sleep 0.05; done
    export DISPLAY=":$(head -n1 "$fdfile")"; rm -f "$fdfile"
    log "no display: started Xvfb on $DISPLAY"
  fi
  log "starting the desktop host"
  if [[ -z ${DBUS_SESSION_BUS_ADDRESS:-} ]]; then
    eval "$(dbus-launch --sh-syntax)"
    PIDS+=("$DBUS_SESSION_BUS_PID")
  fi
  "$BUILD/src/quillarbent" "$@" & PIDS+=("$!")
  WATCHED["$!"]="the desktop host"
fi

# Watch what was started: the first of them to end stops the run.
while :; do
  status=0
  wait -n "${!WATCHED[@]}" || status=$?
  for pid in "${!WATCHED[@]}"; do
    if ! kill -0 "$pid" 2>/dev/null; then
      log "${WATCHED[$pid]} exited (status $status); stopping the rest"
      [[ ${WATCHED[$pid]} == "the desktop host" ]] && exit "$status"
      exit 1
    fi
  done
done
