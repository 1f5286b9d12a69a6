# Shared helpers for the run and test commands. Source it; do not run it.
set -euo pipefail
REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DATA="${QB_DATA_DIR:-$REPO/.data}"
BUILD="$REPO/build"
PG_PORT="${QB_PG_PORT:-54329}"
API_PORT="${QB_API_PORT:-54321}"
SECRETS="$DATA/secrets.env"
# The folder is passable (711) so the unprivileged database user can reach its
# own cluster inside it; what it holds is private to its owners.
mkdir -p "$DATA"
chmod 711 "$DATA"

log() { printf '[%s] %s\n' "$(date +%H:%M:%S)" "$*" >&2; }
die() { log "$*"; exit 1; }

APT_PACKAGES=(
  build-essential cmake pkg-config git ca-certificates curl procps util-linux
  libgtk-3-dev libwebkit2gtk-4.1-dev libsodium-dev libcurl4-openssl-dev
  nlohmann-json3-dev libbrotli-dev brotli libcpp-httplib-dev libpq-dev libssl-dev
  libgtest-dev googletest
  postgresql postgresql-client
  xvfb xauth dbus dbus-x11 at-spi2-core
  chromium minisign openssl imagemagick trayer clang-format
  nodejs npm
)

ensure_packages() {
  local missing=()
  for p in "${APT_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done
  # node from the machine image may not be a Debian package; keep it if present.
  if command -v node >/dev/null && command -v npm >/dev/null; then
    local keep=()
    for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || keep+=("$p"); done
    missing=("${keep[@]+"${keep[@]}"}")
  fi
  if ((${#missing[@]})); then
    log "installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# --- Node.js -------------------------------------------------------------------
# The front end's toolchain needs Node 20 or newer. An older Node (Debian 12
# ships 18) gets Node 20 from the npm registry (the `node` package) in the
# checkout's tools folder, which then comes first on PATH.
NODE_MIN_MAJOR=20
NODE_TOOLS="$REPO/.tools/node"
node_major() { node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0; }

ensure_node() {
  local bin="$NODE_TOOLS/node_modules/node/bin"
  [[ -x $bin/node ]] && export PATH="$bin:$PATH"
  if command -v node >/dev/null && (($(node_major) >= NODE_MIN_MAJOR)); then return 0; fi
  local found; found="$(node --version 2>/dev/null || echo none)"
  command -v npm >/dev/null || die "Node.js $NODE_MIN_MAJOR or newer is needed (found: $found), and there is no npm to fetch it with. Install Node.js $NODE_MIN_MAJOR and run again."
  log "Node.js $found is older than $NODE_MIN_MAJOR: fetching Node $NODE_MIN_MAJOR from the npm registry into .tools/node"
  mkdir -p "$NODE_TOOLS"
  npm install --prefix "$NODE_TOOLS" --no-audit --no-fund --no-save --loglevel=error "node@$NODE_MIN_MAJOR" >&2 ||
    die "could not fetch Node.js $NODE_MIN_MAJOR from the npm registry. Install Node.js $NODE_MIN_MAJOR or newer and run again."
  export PATH="$bin:$PATH"
  hash -r
  (($(node_major) >= NODE_MIN_MAJOR)) ||
    die "Node.js $NODE_MIN_MAJOR or newer is needed (found: $(node --version 2>/dev/null || echo none)). Install it and run again."
  log "using Node.js $(node --version) from .tools/node"
}

ensure_npm() {
  ensure_node
  local stamp="$REPO/web/node_modules/.qb-lock-stamp"
  if [[ ! -f $stamp ]] || ! cmp -s "$REPO/web/package-lock.json" "$stamp"; then
    log "npm ci"
    (cd "$REPO/web" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$REPO/web/package-lock.json" "$stamp"
  fi
}

build_native() {
  local type="${1:-Release}"
  cmake -S "$REPO" -B "$BUILD" -DCMAKE_BUILD_TYPE="$type" ${QB_CMAKE_ARGS:-} >/dev/null
  cmake --build "$BUILD" -j"$(nproc)"
}

# --- secrets ---------------------------------------------------------------
rand_token() { head -c "$1" /dev/urandom | base64 | tr -d '\n=+/' | head -c "$2"; }

ensure_secrets() {
  if [[ ! -f $SECRETS ]]; then
    umask 077
    {
      echo "QB_JWT_SECRET=$(rand_token 64 64)"
      echo "QB_PUBLISHABLE_KEY=sb_publishable_$(rand_token 48 31)"
      echo "QB_SERVICE_KEY=sb_secret_$(rand_token 48 40)"
      echo "QB_PG_AUTHENTICATOR_PASSWORD=$(rand_token 48 32)"
      echo "QB_PG_ADMIN_PASSWORD=$(rand_token 48 32)"
    } >"$SECRETS"
    umask 022
  fi
  # Secrets added since the file was first written.
  grep -q '^QB_PG_SERVER_PASSWORD=' "$SECRETS" || echo "QB_PG_SERVER_PASSWORD=$(rand_token 48 32)" >>"$SECRETS"
  chmod 600 "$SECRETS"
  set -a; . "$SECRETS"; set +a
}

# --- PostgreSQL --------------------------------------------------------------
pg_bin() { echo "/usr/lib/postgresql/$(ls /usr/lib/postgresql | sort -n | tail -1)/bin"; }

# The cluster runs as the unprivileged 'postgres' user in a folder it owns. If
# that user cannot reach the project's data folder (a checkout under a private
# home), the cluster lives in a per-checkout folder under /var/lib/quillarbent.
pg_base() {
  if runuser -u postgres -- test -x "$DATA" 2>/dev/null; then
    echo "$DATA/postgres"
  else
    echo "/var/lib/quillarbent/$(echo -n "$REPO" | sha1sum | cut -c1-12)"
  fi
}

pg_start() {
  ensure_secrets
  local base dir sock bin
  base="$(pg_base)"; dir="$base/data"; sock="$base/sock"; bin="$(pg_bin)"
  mkdir -p "$base"; chown postgres:postgres "$base"; chmod 700 "$base"
  runuser -u postgres -- mkdir -p "$sock"
  local fresh=""
  if [[ ! -f $dir/PG_VERSION ]]; then
    fresh=1
    log "initdb $dir"
    runuser -u postgres -- "$bin/initdb" -D "$dir" -A peer --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >/dev/null
    cat >>"$dir/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $PG_PORT
unix_socket_directories = '$sock'
timezone = 'UTC'
max_connections = 200
CONF
  fi
  if runuser -u postgres -- "$bin/pg_ctl" -D "$dir" status >/dev/null 2>&1; then
    # Running already: only on the port asked for, never a silent join.
    local running; running="$(sed -n 4p "$dir/postmaster.pid" 2>/dev/null)"
    if [[ $running != "$PG_PORT" ]]; then
      die "the database cluster in $dir is running on port ${running:-?}, not $PG_PORT (QB_PG_PORT): stop it first (runuser -u postgres -- $bin/pg_ctl -D $dir stop) or use QB_PG_PORT=$running"
    fi
  else
    # An existing cluster takes the port asked for now.
    if [[ -z $fresh ]] && ! grep -qx "port = $PG_PORT" "$dir/postgresql.conf"; then
      log "database port: $PG_PORT"
      runuser -u postgres -- sed -i -E "s/^port = [0-9]+\$/port = $PG_PORT/" "$dir/postgresql.conf"
      grep -qx "port = $PG_PORT" "$dir/postgresql.conf" || echo "port = $PG_PORT" | runuser -u postgres -- tee -a "$dir/postgresql.conf" >/dev/null
    fi
    log "starting PostgreSQL on 127.0.0.1:$PG_PORT"
    runuser -u postgres -- "$bin/pg_ctl" -D "$dir" -l "$base/postgres.log" -w start >/dev/null
    PG_STARTED_HERE=1
  fi
  PG_SOCK="$sock"
  export PGHOST=127.0.0.1 PGPORT="$PG_PORT"
  psql_super -c "select 1" >/dev/null
  psql_super -v ON_ERROR_STOP=1 -q <<SQL
do \$\$ begin
  if not exists (select from pg_roles where rolname='qb_admin') then
    create role qb_admin login superuser password '$QB_PG_ADMIN_PASSWORD';
  else alter role qb_admin password '$QB_PG_ADMIN_PASSWORD'; end if;
  -- The server's own role: no superuser, explicit grants (backend/schema/local/020_server_role.sql).
  if not exists (select from pg_roles where rolname='qb_server') then
    create role qb_server login nosuperuser nocreatedb nocreaterole noinherit password '$QB_PG_SERVER_PASSWORD';
  else alter role qb_server nosuperuser password '$QB_PG_SERVER_PASSWORD'; end if;
end \$\$;
select 'create database quillarbent owner qb_admin' where not exists (select from pg_database where datname='quillarbent') \gexec
-- Many clients writing at once: a commit waits a moment for others to share
-- its WAL flush, rather than queueing for a flush of its own.
alter system set commit_delay = 100;
select pg_reload_conf() as reloaded \gset
SQL
  apply_schema
}

# Stops the cluster if this command started it.
pg_stop_if_started() { if [[ -n ${PG_STARTED_HERE:-} ]]; then pg_stop; fi; }

pg_stop() {
  local dir bin; dir="$(pg_base)/data"; bin="$(pg_bin)"
  [[ -f $dir/PG_VERSION ]] && runuser -u postgres -- "$bin/pg_ctl" -D "$dir" -m fast stop >/dev/null 2>&1 || true
}

psql_super() { runuser -u postgres -- psql -h "$PG_SOCK" -d postgres -p "$PG_PORT" -X -q "$@"; }
psql_admin() { PGPASSWORD="$QB_PG_ADMIN_PASSWORD" psql -h 127.0.0.1 -p "$PG_PORT" -U qb_admin -d quillarbent -X -q "$@"; }

# Migrations: backend/schema/local/*.sql stand in for what the hosted platform
# already provides (roles, auth and storage schemas); backend/schema/*.sql are
# the application's own and apply unchanged to a hosted project. Each file is
# applied once, in name order, and recorded.
apply_schema() {
  psql_admin -v ON_ERROR_STOP=1 -c "create schema if not exists qb_meta; create table if not exists qb_meta.applied(name text primary key, applied_at timestamptz default now())" >/dev/null
  local f name
  for f in "$REPO"/backend/schema/local/*.sql "$REPO"/backend/schema/*.sql; do
    [[ -f $f ]] || continue
    name="${f#"$REPO"/backend/schema/}"
    if [[ -z $(psql_admin -tA -c "select 1 from qb_meta.applied where name='$name'") ]]; then
      log "schema: $name"
      psql_admin -v ON_ERROR_STOP=1 -v authenticator_password="$QB_PG_AUTHENTICATOR_PASSWORD" -1 -f "$f" >/dev/null
      psql_admin -c "insert into qb_meta.applied(name) values ('$name')" >/dev/null
    fi
  done
}

# --- backend server ------------------------------------------------------------
# Starts the backend server in the background, as a child of the calling shell
# (call it directly, not in $(...), so the caller can wait for it); extra
# arguments go to the server. Sets SERVER_PID.
server_start() {
  local port="$1"; shift
  ensure_secrets
  QB_PG_HOST=127.0.0.1 QB_PG_PORT="$PG_PORT" QB_PG_DB=quillarbent \
    "$BUILD/backend/server/quillarbent-backend" --port "$port" --data "$DATA/backend-$port" "$@" \
    >"$DATA/backend-$port.log" 2>&1 &
  local pid=$!
  SERVER_PID=$pid
  for _ in $(seq 1 100); do
    if curl -fsS "http://127.0.0.1:$port/health" >/dev/null 2>&1; then return 0; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  log "backend server failed to start; log follows"; cat "$DATA/backend-$port.log" >&2; return 1
}

# Runs one Vitest project from web/. On failure the failed tests and their
# first error lines go to the run's failure summary, which the test command
# prints at its end.
# run_vitest PROJECT [FILTER...]: the filters narrow the run to matching test files.
run_vitest() {
  local project="$1" results="$DATA/vitest-$1.json"
  shift
  rm -f "$results"
  if (cd "$REPO/web" && npx vitest run --project "$project" "$@" --reporter=default --reporter=json --outputFile.json="$results"); then
    return 0
  fi
  if [[ -n ${QB_FAILURE_SUMMARY:-} ]]; then
    node "$REPO/scripts/vitest-failures.mjs" "$results" "$project" >>"$QB_FAILURE_SUMMARY" || true
  fi
  return 1
}
