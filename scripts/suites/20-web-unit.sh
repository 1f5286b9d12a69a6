#!/usr/bin/env bash
# Front-end unit tests (Vitest) and the type check.
set -euo pipefail
cd "$QB_REPO/web"
npx tsc --noEmit -p .
npx vitest run --project unit
