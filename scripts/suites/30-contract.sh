#!/usr/bin/env bash
# Backend contract tests: the real client library against the local server.
set -euo pipefail
cd "$QB_REPO/web"
npx vitest run --project contract
