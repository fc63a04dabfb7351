#!/usr/bin/env bash
# A throwaway PostgreSQL 15 cluster for the tests.
#   start-test-postgres.sh start   starts one and prints its URL (for QUILLMARK_TEST_PG)
#   start-test-postgres.sh stop    stops it and removes its files
# The cluster listens on a Unix socket in its own temporary folder only (no TCP port), trusts
# local connections, and runs as the postgres user when this script runs as root. Call both
# from the same shell: the cluster is remembered per calling process, so test runs side by side
# each get their own.
set -euo pipefail

state="${TMPDIR:-/tmp}/quillmark-test-postgres.$PPID.dir"
bin=""
for dir in /usr/lib/postgresql/15/bin /usr/lib/postgresql/*/bin; do
  if [ -x "$dir/initdb" ] && [ -x "$dir/pg_ctl" ]; then bin="$dir"; break; fi
done

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

start() {
  [ -n "$bin" ] || { echo "PostgreSQL server programs are not installed." >&2; exit 1; }
  if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
    echo "No postgres user to run the server as." >&2; exit 1
  fi
  [ -f "$state" ] && stop
  local root
  root=$(mktemp -d "${TMPDIR:-/tmp}/quillmark-pg.XXXXXX")
  chmod 755 "$root"
  [ "$(id -u)" -eq 0 ] && chown postgres "$root"
  echo "$root" > "$state"
  local user
  user=$(as_owner id -un)
  as_owner "$bin/initdb" -D "$root/data" -U "$user" --auth=trust --encoding=UTF8 --no-locale >"$root/initdb.log" 2>&1 \
    || { cat "$root/initdb.log" >&2; exit 1; }
  as_owner "$bin/pg_ctl" -D "$root/data" -l "$root/server.log" -w -t 60 \
    -o "-c listen_addresses='' -k $root -c fsync=off -c max_connections=200" start >/dev/null \
    || { cat "$root/server.log" >&2; exit 1; }
  echo "postgresql:///postgres?host=$root&user=$user"
}

stop() {
  [ -f "$state" ] || return 0
  local root
  root=$(cat "$state")
  if [ -n "$bin" ] && [ -d "$root/data" ]; then
    as_owner "$bin/pg_ctl" -D "$root/data" -m fast -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$root" "$state"
}

case "${1:-start}" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
