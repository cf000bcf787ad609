# The throw-away PostgreSQL server of scripts/test and scripts/bench: a fresh cluster in a
# temporary folder, on a random port of 127.0.0.1, trusting every local user. Sourced: the caller
# says what a failure means for its run and calls pg_stop from its traps.

pg_dir=""
pg_bin=""
pg_user=()
pg_port=""

# pg_start PARENT [SERVER OPTION]...: the cluster in a new folder below PARENT. Returns 0 when
# the server listens on pg_port; 1 when there are no server binaries; 2 when the server's user
# cannot reach the folder; 3 when initdb or every start failed (pg_log_tail says why).
pg_start() {
  local parent="$1"
  shift
  pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
  [[ -n "$pg_bin" && -x "$pg_bin/initdb" ]] || return 1
  pg_dir=$(mktemp -d "$parent/expert-pg.XXXXXX") || return 3
  if [[ $(id -u) -eq 0 ]]; then
    chown postgres "$pg_dir" || return 2
    pg_user=(runuser -u postgres --)
    "${pg_user[@]}" test -w "$pg_dir" || return 2
  fi
  # The server's user may not be able to read the caller's folder.
  (cd "$pg_dir" && "${pg_user[@]}" "$pg_bin/initdb" -U postgres -A trust -E UTF8 --locale=C.UTF-8 \
    -D "$pg_dir/data" >"$pg_dir/initdb.log" 2>&1) || return 3
  # A port another program holds only costs a retry.
  for _ in 1 2 3 4 5; do
    pg_port=$((20000 + RANDOM % 20000))
    if (cd "$pg_dir" && "${pg_user[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -w -l "$pg_dir/server.log" \
      -o "-p $pg_port -k $pg_dir -c listen_addresses=127.0.0.1 $*" start >/dev/null); then
      return 0
    fi
  done
  pg_port=""
  return 3
}

pg_log_tail() {
  tail -5 "$pg_dir"/*.log >&2 || true
}

pg_stop() {
  if [[ -n "$pg_dir" ]]; then
    "${pg_user[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$pg_dir"
    pg_dir=""
  fi
}
