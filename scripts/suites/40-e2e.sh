#!/usr/bin/env bash
# Browser end-to-end tests: the front end built against the local test
# backend, served locally and driven in Chromium with a stand-in host bridge.
source "$QB_REPO/scripts/lib.sh"
cd "$QB_REPO/web"
out="$QB_DATA_DIR/web-e2e"
rm -rf "$out/shots"
mkdir -p "$out/shots"
export QB_E2E_DIST="$out/dist" QB_E2E_SHOTS="$out/shots"
QB_CLOUD_URL="$QB_API_URL" QB_CLOUD_PUBLISHABLE_KEY="$QB_PUBLISHABLE_KEY" \
  npx vite build --mode e2e --outDir "$QB_E2E_DIST" --emptyOutDir --logLevel warn
# QB_E2E_ONLY (space-separated file filters) runs only the matching files
run_vitest e2e ${QB_E2E_ONLY:-}
echo "screenshots: $QB_E2E_SHOTS"
