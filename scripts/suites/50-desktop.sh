#!/usr/bin/env bash
# Desktop host tests (ctest label gui) on a private X server and session bus,
# against the release build.
set -euo pipefail
cd "$QB_BUILD"
mkdir -p test-artifacts
fdfile="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -f "$fdfile"' EXIT
for _ in $(seq 1 100); do [[ -s $fdfile ]] && break; sleep 0.05; done
[[ -s $fdfile ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$fdfile")"
# Keep the tests' own per-user folders out of the caller's home.
export XDG_RUNTIME_DIR="$(mktemp -d)"
chmod 700 "$XDG_RUNTIME_DIR"
export NO_AT_BRIDGE=1
dbus-run-session -- ctest --output-on-failure -L gui -j4
