# A PostgreSQL cluster in a temporary folder and cloudd servers over it, for
# the window scripts; source it after window.bash:
#   . "$here/lib/cloud.bash"
# cloud_require skips the script when the server or the database is missing;
# cloud_start makes the cluster (as nobody when we are root: the database
# refuses root; reached only through a socket in its folder), the token key
# and the schema; cloud_server VAR starts a cloudd on a free loopback port
# and puts its URL in VAR; cloud_sql QUERY asks the database. cloud_stop (in
# the EXIT trap) stops each process started here by its own id and removes
# the folder. The processes are children of this shell that die with it, so
# even a killed script leaves none behind.
cloud_bin="$build/apps/cloudd/cloudd"
cloud_dir=""
cloud_pids=() # the servers
pg_pid=""

cloud_require() {
  [ -x "$cloud_bin" ] || { echo "no cloud server build ($cloud_bin): skipped"; exit 77; }
  pg_bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)"
  for tool in initdb postgres psql; do
    [ -n "$pg_bin" ] && [ -x "$pg_bin/$tool" ] || { echo "no PostgreSQL $tool installed: skipped"; exit 77; }
  done
}

# child COMMAND...: runs in the background as a child that dies with this
# shell (db_child: as the cluster's owner); its id is in $!.
run_as=()
child() { ( exec setpriv --pdeathsig KILL -- "$@" ) & }
db_child() { ( exec setpriv --pdeathsig KILL "${run_as[@]}" -- "$@" ) & }

until_ok() { # until_ok SECONDS COMMAND...: polls the command every tenth of a second
  local end=$(( $(date +%s) + $1 )); shift
  until "$@"; do
    [ "$(date +%s)" -lt "$end" ] || return 1
    sleep 0.1
  done
}

stop_pid() { # stop_pid PID SIGNAL: asks, waits up to 20 s, then kills
  kill -"$2" "$1" 2>/dev/null || return 0
  until_ok 20 bash -c "! kill -0 $1 2>/dev/null" || kill -KILL "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}

cloud_stop() {
  local pid
  for pid in "${cloud_pids[@]}"; do stop_pid "$pid" TERM; done
  cloud_pids=()
  [ -z "$pg_pid" ] || stop_pid "$pg_pid" INT # a fast shutdown
  pg_pid=""
  [ -z "$cloud_dir" ] || rm -rf "$cloud_dir"
  cloud_dir=""
}

cloud_start() {
  local stale
  # Folders of earlier runs that were killed before they could clean up.
  for stale in /tmp/sol_pg_e2e_*; do
    [ -d "$stale" ] || continue
    stale="${stale#/tmp/sol_pg_e2e_}"
    kill -0 "${stale%%.*}" 2>/dev/null || rm -rf "/tmp/sol_pg_e2e_$stale"
  done
  cloud_dir="$(mktemp -d "/tmp/sol_pg_e2e_$$.XXXXXX")"
  if [ "$(id -u)" -eq 0 ]; then
    run_as=(--reuid=nobody --regid="$(id -g nobody)" --clear-groups)
    chown nobody: "$cloud_dir"
  fi
  chmod 700 "$cloud_dir"
  setpriv "${run_as[@]}" -- "$pg_bin/initdb" -D "$cloud_dir/data" -A trust -U cloud --no-sync -E UTF8 --locale=C \
    > "$cloud_dir/initdb.log" 2>&1 || { echo "FAIL initdb"; cat "$cloud_dir/initdb.log"; return 1; }
  db_child "$pg_bin/postgres" -D "$cloud_dir/data" -k "$cloud_dir" -c listen_addresses= -p 5432 -c fsync=off \
    2> "$cloud_dir/postgres.log"
  pg_pid=$!
  export CLOUDD_DATABASE_URL="host=$cloud_dir port=5432 user=cloud dbname=postgres"
  until_ok 30 cloud_sql "SELECT 1" > /dev/null 2>&1 || { echo "FAIL postgres did not start"; cat "$cloud_dir/postgres.log"; return 1; }
  export CLOUDD_KEY_FILE="$cloud_dir/token.key" CLOUDD_OUTBOX="$cloud_dir/outbox.jsonl"
  # Tests use the hashing library's minimum cost.
  printf '{"argon_ops": 1, "argon_mem": 8192, "threads": 64}\n' > "$cloud_dir/cloudd.json"
  "$cloud_bin" --new-key "$CLOUDD_KEY_FILE" >> "$cloud_dir/cloudd.log" 2>&1 || { echo "FAIL cloudd --new-key"; return 1; }
  "$cloud_bin" --init >> "$cloud_dir/cloudd.log" 2>&1 || { echo "FAIL cloudd --init"; cat "$cloud_dir/cloudd.log"; return 1; }
}

cloud_server() { # cloud_server VAR
  local n=${#cloud_pids[@]} out
  out="$cloud_dir/listen$n.txt"
  child "$cloud_bin" --config "$cloud_dir/cloudd.json" --listen 127.0.0.1:0 > "$out" 2>> "$cloud_dir/cloudd$n.log"
  cloud_pids+=($!)
  until_ok 10 grep -q '^listening ' "$out" || { echo "FAIL cloudd $n did not start"; cat "$cloud_dir/cloudd$n.log"; return 1; }
  printf -v "$1" 'http://%s' "$(sed -n 's/^listening \([^ ]*\).*/\1/p' "$out" | head -1)"
}

cloud_sql() { # cloud_sql QUERY: unaligned, without headers
  "$pg_bin/psql" -X -q -A -t -v ON_ERROR_STOP=1 -d "$CLOUDD_DATABASE_URL" -c "$1"
}
