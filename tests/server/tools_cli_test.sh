#!/usr/bin/env bash
# The server's own commands as an administrator runs them: demo books pass `check`, and the
# exported journal is one that ledger reads and finds balanced.
set -euo pipefail
server="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$server" demo --data-dir "$dir" --admin-password demo-password-1 > "$dir/demo.out"
grep -q "demo-password-1" "$dir/demo.out"

"$server" check --data-dir "$dir"

"$server" export-journal --data-dir "$dir" -o "$dir/books.ledger"
grep -q "DV-1" "$dir/books.ledger"

if command -v ledger > /dev/null; then
  # Every transaction balances, so the grand total of all accounts is zero.
  total=$(ledger -f "$dir/books.ledger" balance --flat --no-color | tail -n 1 | tr -d ' ')
  [ "$total" = "0" ] || { echo "ledger's grand total is \"$total\", not 0" >&2; exit 1; }
fi

# Books that were never set up are refused, not checked as empty.
if "$server" check --data-dir "$dir/none" 2> "$dir/none.err"; then
  echo "check passed on a folder without books" >&2
  exit 1
fi

# Secrets stay off the command line: admin's password from a file or the environment; the flag
# still works but warns. The folders and books made are the owner's alone.
printf 'file-password-1\n' > "$dir/password"
"$server" init --data-dir "$dir/from-file/data" --admin-password-file "$dir/password" > "$dir/file.out"
grep -q "with the password given" "$dir/file.out"
if grep -q "file-password-1" "$dir/file.out"; then echo "init printed the password from its file" >&2; exit 1; fi
[ "$(stat -c %a "$dir/from-file/data")" = 700 ] || { echo "the data folder is not owner-only" >&2; exit 1; }
[ "$(stat -c %a "$dir/from-file/data/books.sqlite")" = 600 ] || { echo "the books are not owner-only" >&2; exit 1; }
QUILLMARK_ADMIN_PASSWORD=env-password-1 "$server" init --data-dir "$dir/from-env" > "$dir/env.out"
grep -q "with the password given" "$dir/env.out"
"$server" init --data-dir "$dir/from-flag" --admin-password flag-password-1 > /dev/null 2> "$dir/flag.err"
grep -q "process listings" "$dir/flag.err"
if "$server" init --data-dir "$dir/empty" --admin-password-file "$dir/none" 2> "$dir/empty.err"; then
  echo "init passed without its password file" >&2
  exit 1
fi
grep -q "Cannot read a password from" "$dir/empty.err"
# A database URL with a password is warned about (the connection itself fails here).
"$server" check --database "postgresql://user:secret@127.0.0.1:1/none" 2> "$dir/url.err" || true
grep -q "carries a password" "$dir/url.err"
