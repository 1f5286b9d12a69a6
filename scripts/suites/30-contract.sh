#!/usr/bin/env bash
# Backend contract tests: the real client library against the local server.
source "$QB_REPO/scripts/lib.sh"
run_vitest contract
