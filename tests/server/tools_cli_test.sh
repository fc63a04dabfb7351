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
