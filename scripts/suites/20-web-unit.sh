#!/usr/bin/env bash
# Front-end checks and unit tests: the type check, ESLint (with the rule that
# each layer imports only from the layers to its left), Prettier's format
# check, then Vitest.
source "$QB_REPO/scripts/lib.sh"
cd "$QB_REPO/web"
npx tsc --noEmit -p .
npm run --silent lint
npm run --silent format:check
run_vitest unit
