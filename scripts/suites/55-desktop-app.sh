#!/usr/bin/env bash
# The desktop program with the real front end: the front end built against
# the local test backend, embedded into a test-only program (its own build
# folder), driven along the sign-in road on a private X server and session
# bus; the update road installs a second build of that program from a local
# HTTPS server. Screenshots go to $QB_BUILD/test-artifacts.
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
# The update test's package: a second build of the test program reporting a
# higher version.
next_version=99.0.0
cmake -S "$QB_REPO" -B "$out/build-next" -DCMAKE_BUILD_TYPE=Release -DQB_WERROR=ON \
  -DQB_APP_E2E_DIST="$out/dist" -DQB_APP_E2E_VERSION="$next_version" >/dev/null
cmake --build "$out/build-next" -j"$(nproc)" --target qb_app_e2e_host
export QB_APP_E2E_NEXT_HOST="$out/build-next/src/tests/app_e2e/qb_app_e2e_host" QB_APP_E2E_NEXT_VERSION="$next_version"
"$QB_REPO/scripts/with-display.sh" ctest --test-dir "$out/build" --output-on-failure -L app-e2e
echo "screenshots: $QB_BUILD/test-artifacts/app-*.png"
