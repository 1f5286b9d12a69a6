#!/usr/bin/env bash
# Cold start of the desktop program to the signed-in Dashboard painted, for a
# user with SESSIONS sessions in a local backend, against the bare web view
# showing a static page, in the same run. The program is the real start-up
# over the real front end built against that backend; each measured run
# starts from a copy of one signed-in profile (made by a first, unmeasured
# run that signs in with the form). Prints the medians and their ratio.
source "$(dirname "$0")/../../scripts/lib.sh"
# Measure on a private X server and session bus.
if [[ -z ${QB_BENCH_ON_DISPLAY:-} ]]; then
  exec "$REPO/scripts/with-display.sh" env QB_BENCH_ON_DISPLAY=1 bash "$0" "$@"
fi
RUNS="${RUNS:-5}"
SESSIONS="${SESSIONS:-5000}"
out="$DATA/bench-host-dashboard"
mkdir -p "$out"
work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]+"${pids[@]}"}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
  pg_stop_if_started
}
trap cleanup EXIT

pg_start
cmake -S "$REPO" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release ${QB_CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD" -j8 --target quillarbent-backend >/dev/null
port="${QB_BENCH_HOST_PORT:-}"
if [[ -z $port ]]; then
  for p in $(seq 54400 54439); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then port=$p; break; fi
  done
fi
[[ -n $port ]] || { log "bench/host: no spare port in 54400-54439"; exit 1; }
server_start "$port" --dev
pids+=("$SERVER_PID")
ensure_secrets
set -a; source "$SECRETS"; set +a
api="http://127.0.0.1:$port"

# The front end against this backend, embedded into the benchmark program.
(cd "$REPO/web" && QB_CLOUD_URL="$api" QB_CLOUD_PUBLISHABLE_KEY="$QB_PUBLISHABLE_KEY" \
  npx vite build --outDir "$out/dist" --emptyOutDir --logLevel warn)
cmake -S "$REPO" -B "$out/build" -DCMAKE_BUILD_TYPE=Release -DQB_BENCH_DASHBOARD_DIST="$out/dist" >/dev/null
cmake --build "$out/build" -j8 --target qb_bench_dashboard_host qb_bench_bare_webview >/dev/null
HOST="$out/build/bench/host/qb_bench_dashboard_host"
BARE="$out/build/bench/host/qb_bench_bare_webview"

# A user with one site and SESSIONS sessions, all in this month (the
# Dashboard's period), written with the service key.
service() {  # method path [body-file]
  curl -fsS -X "$1" "$api$2" -H "apikey: $QB_SERVICE_KEY" -H "Authorization: Bearer $QB_SERVICE_KEY" \
    -H "Content-Type: application/json" -H "Prefer: return=representation" ${3:+--data-binary "@$3"}
}
email="bench-$(date +%s%N)@example.test"
password="pw-$RANDOM$RANDOM$RANDOM"
printf '{"email":"%s","password":"%s","email_confirm":true}' "$email" "$password" >"$work/user.json"
user_id="$(service POST /auth/v1/admin/users "$work/user.json" | node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(JSON.parse(s).id))')"
printf '{"user_id":"%s","name":"Bench Site","slug":"bench-site"}' "$user_id" >"$work/site.json"
site_id="$(service POST /rest/v1/poker_sites "$work/site.json" | node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(JSON.parse(s)[0].id))')"
node -e '
const [user, site, total, dir] = [process.argv[1], process.argv[2], Number(process.argv[3]), process.argv[4]];
const now = new Date();
const days = now.getDate();
const pad = (n) => String(n).padStart(2, "0");
const fs = require("fs");
let balance = 1000;
for (let b = 0; b * 1000 < total; b++) {
  const rows = [];
  for (let i = b * 1000; i < Math.min(total, (b + 1) * 1000); i++) {
    const day = 1 + (i % days);
    const start = balance;
    balance += ((i * 37) % 200) - 95;
    rows.push({ user_id: user, site_id: site, session_date: `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(day)}`,
      starting_balance: start, ending_balance: balance, duration_minutes: 30 + (i % 120), game_type: "cash" });
  }
  fs.writeFileSync(`${dir}/sessions-${b}.json`, JSON.stringify(rows));
}' "$user_id" "$site_id" "$SESSIONS" "$work"
for f in "$work"/sessions-*.json; do service POST /rest/v1/sessions "$f" >/dev/null; done

# Runs a program in the given profile until it prints "@painted"; prints the
# milliseconds from its start, or nothing when it never did.
paint_ms() {  # profile program [args...]
  local profile="$1"; shift
  local fifo="$work/fifo-$RANDOM" start end line ms=""
  mkfifo "$fifo"
  start=$(date +%s%N)
  XDG_DATA_HOME="$profile/data" XDG_CACHE_HOME="$profile/cache" XDG_CONFIG_HOME="$profile/config" \
    XDG_RUNTIME_DIR="$profile/runtime" HOME="$profile" QB_BENCH_SESSIONS="$SESSIONS" "$@" >"$fifo" 2>/dev/null &
  local pid=$!
  exec {fd}<"$fifo"
  while IFS= read -r -t 120 -u "$fd" line; do
    if [[ $line == @painted* ]]; then end=$(date +%s%N); ms=$(((end - start) / 1000000)); break; fi
  done
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exec {fd}<&-
  rm -f "$fifo"
  echo "$ms"
}
new_profile() {  # dir
  mkdir -p "$1/data" "$1/cache" "$1/config" "$1/runtime"
  chmod 700 "$1/runtime"
}

measure_all() {
  new_profile "$work/signed-in"
  ms="$(QB_BENCH_PRIME=1 QB_BENCH_EMAIL="$email" QB_BENCH_PASSWORD="$password" paint_ms "$work/signed-in" "$HOST")"
  [[ -n $ms ]] || { echo "bench/host: the first run never showed the Dashboard" >&2; exit 1; }
  mkdir -p "$work/static"
  printf '<!doctype html><html><head><meta charset="utf-8"><title>Static</title></head><body><h1>Static page</h1><p>%s</p></body></html>\n' \
    "A bare web view showing one static page." >"$work/static/index.html"
  : >"$work/host"; : >"$work/bare"
  for i in $(seq 1 "$RUNS"); do
    new_profile "$work/bare-$i"
    ms="$(QB_BENCH_REPORT_PAINT=1 paint_ms "$work/bare-$i" "$BARE" "$work/static")"
    [[ -n $ms ]] && echo "$ms" >>"$work/bare"
    rm -rf "$work/bare-$i"
    cp -a "$work/signed-in" "$work/host-$i"
    ms="$(paint_ms "$work/host-$i" "$HOST")"
    [[ -n $ms ]] && echo "$ms" >>"$work/host"
    rm -rf "$work/host-$i"
  done
}
median() { sort -n "$1" | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
measure_all
[[ -s $work/host && -s $work/bare ]] || { echo "bench/host: no Dashboard measurements" >&2; exit 1; }
h=$(median "$work/host"); b=$(median "$work/bare")
echo "signed-in Dashboard start-up, $SESSIONS sessions, median of $(wc -l <"$work/host") runs each"
awk -v h="$h" -v b="$b" 'BEGIN {printf "  cold start to the Dashboard painted: program %.0f ms, bare web view on a static page %.0f ms, ratio %.2f\n", h, b, h / b}'
