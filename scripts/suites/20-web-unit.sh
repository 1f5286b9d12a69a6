#!/usr/bin/env bash
# Front-end unit tests (Vitest) and the type check.
source "$QB_REPO/scripts/lib.sh"
cd "$QB_REPO/web"
npx tsc --noEmit -p .
run_vitest unit
