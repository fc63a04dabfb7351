#!/usr/bin/env bash
# Builds the release configuration, starts quillmark-server on demo books (made on the first run)
# and then the desktop client. Stopping the client (or Ctrl-C) stops the server too.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake --preset release
cmake --build --preset release

server=build/release/server/quillmark-server
client=build/release/app/quillmark
data="${QUILLMARK_DEMO_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/quillmark-demo}"
listen="${QUILLMARK_DEMO_LISTEN:-127.0.0.1:8443}"
password="demo-password"

if [ ! -e "$data/books.sqlite" ]; then
  QUILLMARK_ADMIN_PASSWORD="$password" "$server" demo --data-dir "$data"
fi

"$server" serve --data-dir "$data" --listen "$listen" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null || true' EXIT

host="${listen%:*}"
port="${listen##*:}"
for _ in $(seq 1 50); do
  (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || { echo "quillmark-server did not start." >&2; exit 1; }
  sleep 0.2
done

cat <<EOT

Quillmark's demo server is running on https://$listen with the books in $data.
In the login window press "Options >>" and type:
    User Name: admin        Password: $password
    Server IP: $host        Port: $port
The server's certificate is self-signed: the client shows its fingerprint (printed above) once and
asks whether to trust it.
EOT

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$client"
else
  echo
  echo "There is no display here, so the client is not started. Press Ctrl-C to stop the server."
  wait "$server_pid"
fi
