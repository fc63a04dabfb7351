#!/usr/bin/env bash
# A TLS scanner against a fresh server: only TLS 1.2 and 1.3 answer, every cipher it accepts is
# one the server configures, and there is neither renegotiation nor compression.
set -euo pipefail
server="$1"
if ! command -v sslscan > /dev/null; then
  echo "sslscan is not installed (scripts/install-deps.sh installs it); the scan is skipped."
  exit 77
fi
dir=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2> /dev/null || true; wait "$pid" 2> /dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT

printf 'scan-password-1\n' > "$dir/password"
"$server" init --data-dir "$dir" --admin-password-file "$dir/password" > /dev/null
"$server" serve --data-dir "$dir" --listen 127.0.0.1:0 2> "$dir/server.log" > /dev/null &
pid=$!
port=""
for _ in $(seq 1 600); do
  port=$(sed -n 's/.*Serving .* on https:\/\/127\.0\.0\.1:\([0-9][0-9]*\).*/\1/p' "$dir/server.log")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "the server did not start:"; cat "$dir/server.log"; exit 1; }

# The scanner gives up on a connection after 3 s by default and then reports the protocol or
# cipher as refused: a server slowed by other tests running beside it must not look that way.
sslscan --no-colour --timeout=30 "127.0.0.1:$port" > "$dir/scan.txt"
cat "$dir/scan.txt"

fail() { echo "FAILED: $*" >&2; exit 1; }
for old in SSLv2 SSLv3 TLSv1.0 TLSv1.1; do
  grep -Eq "^$old +disabled" "$dir/scan.txt" || fail "$old is not disabled"
done
for current in TLSv1.2 TLSv1.3; do
  grep -Eq "^$current +enabled" "$dir/scan.txt" || fail "$current is not enabled"
done
allowed="TLS_AES_128_GCM_SHA256 TLS_AES_256_GCM_SHA384 TLS_CHACHA20_POLY1305_SHA256
ECDHE-ECDSA-AES128-GCM-SHA256 ECDHE-RSA-AES128-GCM-SHA256 ECDHE-ECDSA-AES256-GCM-SHA384
ECDHE-RSA-AES256-GCM-SHA384 ECDHE-ECDSA-CHACHA20-POLY1305 ECDHE-RSA-CHACHA20-POLY1305
DHE-RSA-AES128-GCM-SHA256 DHE-RSA-AES256-GCM-SHA384 DHE-RSA-CHACHA20-POLY1305"
accepted=$(grep -E '^(Preferred|Accepted) ' "$dir/scan.txt" || true)
[ -n "$accepted" ] || fail "the scan lists no accepted cipher"
while read -r _ protocol _ _ cipher _; do
  case "$protocol" in TLSv1.2|TLSv1.3) ;; *) fail "a cipher is accepted over $protocol" ;; esac
  echo "$allowed" | tr ' ' '\n' | grep -qx "$cipher" || fail "the cipher $cipher is not one the server configures"
done <<< "$accepted"
grep -q "Session renegotiation not supported" "$dir/scan.txt" || fail "renegotiation is not refused"
# Debian's sslscan is built without compression, so it cannot offer it; then there is nothing to see.
grep -Eq "Compression disabled|OpenSSL version does not support compression" "$dir/scan.txt" \
  || fail "compression is not disabled"
echo "TLS scan: only TLS 1.2 and 1.3, $(echo "$accepted" | wc -l) accepted ciphers, all configured."
