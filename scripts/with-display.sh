#!/usr/bin/env bash
# Runs a command on a private X server and session bus, with a fresh per-user
# runtime folder, so desktop tests keep off the caller's display and home.
# Usage: scripts/with-display.sh <command> [args...]
set -euo pipefail
fdfile="$(mktemp)"
runtime="$(mktemp -d)"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$fdfile" "$runtime"' EXIT
for _ in $(seq 1 100); do [[ -s $fdfile ]] && break; sleep 0.05; done
[[ -s $fdfile ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$fdfile")"
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
export NO_AT_BRIDGE=1
dbus-run-session -- "$@"
