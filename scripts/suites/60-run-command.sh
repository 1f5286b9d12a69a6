#!/usr/bin/env bash
# The README's run command: it brings up the backend and the desktop host, a
# second run restarts cleanly, an interrupt leaves no process behind, and when
# the backend dies under it, it says so and stops the rest.
# QB_RUN_TEST_PORT sets the backend port the runs use.
set -euo pipefail
cd "$QB_REPO"
port="${QB_RUN_TEST_PORT:-54391}"
log="$QB_DATA_DIR/run-command.log"

# Starts the run command in its own session and waits until the backend and
# the host are up; sets LEADER.
start_run() {
  : >"$log"
  # Its own session, so the interrupt reaches it as Ctrl+C would and every
  # process it started can be found by its group afterwards.
  QB_API_PORT=$port DISPLAY= WAYLAND_DISPLAY= setsid bash scripts/run.sh >"$log" 2>&1 &
  LEADER=$!
  local leader=$LEADER
  local up=""
  for _ in $(seq 1 900); do
    if curl -fsS "http://127.0.0.1:$port/health" >/dev/null 2>&1 && pgrep -g "$leader" -f 'src/quillarbent$' >/dev/null; then
      up=1; break
    fi
    kill -0 "$leader" 2>/dev/null || break
    sleep 0.2
  done
  if [[ -z $up ]]; then echo "run command did not bring everything up; log follows" >&2; cat "$log" >&2; kill -- -"$leader" 2>/dev/null || true; return 1; fi
}

# Waits until every process of the run is gone; fails (and kills them) if not.
all_gone() {
  local leader=$1
  for _ in $(seq 1 150); do pgrep -g "$leader" >/dev/null || break; sleep 0.2; done
  if pgrep -g "$leader" >/dev/null; then
    echo "processes left behind:" >&2; pgrep -a -g "$leader" >&2
    kill -KILL -- -"$leader" 2>/dev/null || true
    return 1
  fi
}

run_once() {
  start_run || return 1
  local leader=$LEADER
  sleep 2
  kill -INT -- -"$leader"
  all_gone "$leader" || return 1
  if curl -fsS "http://127.0.0.1:$port/health" >/dev/null 2>&1; then echo "the backend still answers after the interrupt" >&2; return 1; fi
  grep -q 'stopped' "$log" || { echo "run command did not report stopping; log follows" >&2; cat "$log" >&2; return 1; }
}

# The backend dies under the run command: it says so and stops the host too.
backend_dies() {
  start_run || return 1
  local leader=$LEADER
  pkill -KILL -g "$leader" -f 'quillarbent-backend' || { echo "no backend to kill" >&2; return 1; }
  all_gone "$leader" || return 1
  grep -q 'the backend server exited' "$log" || { echo "run command did not say the backend ended; log follows" >&2; cat "$log" >&2; return 1; }
  grep -q 'stopped' "$log" || { echo "run command did not report stopping; log follows" >&2; cat "$log" >&2; return 1; }
}

run_once
echo "first run: up and stopped cleanly"
run_once
echo "second run: up and stopped cleanly"
backend_dies
echo "backend killed: the run said so and stopped the rest"
echo "run-command: 3 passed, 0 failed"
