#!/usr/bin/env bash
# The README's run command: it brings up the backend and the desktop host, a
# second run restarts cleanly, and an interrupt leaves no process behind.
set -euo pipefail
cd "$QB_REPO"
port=54391
log="$QB_DATA_DIR/run-command.log"

run_once() {
  : >"$log"
  # Its own session, so the interrupt reaches it as Ctrl+C would and every
  # process it started can be found by its group afterwards.
  QB_API_PORT=$port DISPLAY= WAYLAND_DISPLAY= setsid bash scripts/run.sh >"$log" 2>&1 &
  local leader=$!
  local up=""
  for _ in $(seq 1 900); do
    if curl -fsS "http://127.0.0.1:$port/health" >/dev/null 2>&1 && pgrep -g "$leader" -f 'src/quillarbent$' >/dev/null; then
      up=1; break
    fi
    kill -0 "$leader" 2>/dev/null || break
    sleep 0.2
  done
  if [[ -z $up ]]; then echo "run command did not bring everything up; log follows" >&2; cat "$log" >&2; kill -- -"$leader" 2>/dev/null || true; return 1; fi
  sleep 2
  kill -INT -- -"$leader"
  for _ in $(seq 1 150); do pgrep -g "$leader" >/dev/null || break; sleep 0.2; done
  if pgrep -g "$leader" >/dev/null; then
    echo "processes left behind after the interrupt:" >&2; pgrep -a -g "$leader" >&2
    kill -KILL -- -"$leader" 2>/dev/null || true
    return 1
  fi
  if curl -fsS "http://127.0.0.1:$port/health" >/dev/null 2>&1; then echo "the backend still answers after the interrupt" >&2; return 1; fi
  grep -q 'stopped' "$log" || { echo "run command did not report stopping; log follows" >&2; cat "$log" >&2; return 1; }
}

run_once
echo "first run: up and stopped cleanly"
run_once
echo "second run: up and stopped cleanly"
echo "run-command: 2 passed, 0 failed"
