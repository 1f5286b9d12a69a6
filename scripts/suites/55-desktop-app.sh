#!/usr/bin/env bash
# The desktop program with the real front end: the front end built against
# the local test backend, embedded into a test-only program (its own build
# folder), driven along the sign-in road on a private X server and session
# bus. Screenshots go to $QB_BUILD/test-artifacts.
set -euo pipefail
out="$QB_DATA_DIR/app-e2e"
mkdir -p "$out"
(
  cd "$QB_REPO/web"
  QB_CLOUD_URL="$QB_API_URL" QB_CLOUD_PUBLISHABLE_KEY="$QB_PUBLISHABLE_KEY" \
    npx vite build --outDir "$out/dist" --emptyOutDir --logLevel warn
)
cmake -S "$QB_REPO" -B "$out/build" -DCMAKE_BUILD_TYPE=Release -DQB_WERROR=ON \
  -DQB_APP_E2E_DIST="$out/dist" -DQB_APP_E2E_ARTIFACTS="$QB_BUILD/test-artifacts" >/dev/null
cmake --build "$out/build" -j"$(nproc)" --target qb_app_e2e_tests qb_app_e2e_host

fdfile="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -f "$fdfile"' EXIT
for _ in $(seq 1 100); do [[ -s $fdfile ]] && break; sleep 0.05; done
[[ -s $fdfile ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$fdfile")"
export XDG_RUNTIME_DIR="$(mktemp -d)"
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$fdfile" "$XDG_RUNTIME_DIR"' EXIT
chmod 700 "$XDG_RUNTIME_DIR"
export NO_AT_BRIDGE=1
dbus-run-session -- ctest --test-dir "$out/build" --output-on-failure -L app-e2e
echo "screenshots: $QB_BUILD/test-artifacts/app-*.png"
