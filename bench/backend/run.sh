#!/usr/bin/env bash
# Backend benchmarks: starts a backend server on a spare port, seeds rows,
# prints the read ratio against libpq and the load runs' figures.
source "$(dirname "$0")/../../scripts/lib.sh"
pg_start
cmake -S "$REPO" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release ${QB_CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD" -j8 --target quillarbent-backend qb_bench_backend >/dev/null
port=""
for p in $(seq 54360 54399); do
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then port=$p; break; fi
done
[[ -n $port ]] || { log "no spare port in 54360-54399"; exit 1; }
server_start "$port" --dev
pid=$SERVER_PID
trap 'kill "$pid" 2>/dev/null || true' EXIT
QB_API_URL="http://127.0.0.1:$port" PGHOST=127.0.0.1 PGPORT="$PG_PORT" "$BUILD/bench/backend/qb_bench_backend"
