#!/usr/bin/env bash
# quillmark-report as a script would run it: against a real server with demo books, every report
# in every format, and a trial balance whose totals agree with the books; then its refusals.
set -euo pipefail
server="$1"
reporter="$2"
dir=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2> /dev/null && wait "$server_pid" 2> /dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$server" demo --data-dir "$dir/books" --admin-password demo-password-1 > /dev/null
"$server" serve --data-dir "$dir/books" --listen 127.0.0.1:0 > "$dir/serve.out" 2> "$dir/serve.err" &
server_pid=$!
port=""
for _ in $(seq 1 600); do
  port=$(cat "$dir/serve.out" "$dir/serve.err" | sed -n 's/.*Serving .* on https:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' | head -n 1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "the server did not start: $(cat "$dir/serve.err")"
fingerprint=$(sed -n 's/^SHA-256 fingerprint: //p' "$dir/serve.out")

# The client's trust file, as the desktop client leaves it after the user accepted the certificate.
export XDG_CONFIG_HOME="$dir/config"
mkdir -p "$XDG_CONFIG_HOME/Quillmark/Quillmark"
echo "127.0.0.1 $port $fingerprint" > "$XDG_CONFIG_HOME/Quillmark/Quillmark/trusted-servers.txt"
printf 'demo-password-1\n' > "$dir/password"
common=(--server "127.0.0.1:$port" --user admin --password-file "$dir/password")
period=(--from 1/1/2000 --to 12/31/2099)

run() {  # report format [more arguments]
  local report="$1" format="$2"
  shift 2
  "$reporter" "$report" "${common[@]}" --format "$format" -o "$dir/out/$report.$format" "$@" \
    || fail "$report as $format"
  [ -s "$dir/out/$report.$format" ] || fail "$report.$format is empty"
}
mkdir -p "$dir/out"
for format in pdf html txt csv qrp; do
  run voucher-book "$format" "${period[@]}"
  run chart-of-accounts "$format"
  run account-ledger "$format" "${period[@]}" --account 1-1-1
  run cash-book "$format" "${period[@]}"
  run trial-balance "$format" "${period[@]}"
  run trial-balance-with-openings "$format" "${period[@]}"
  run balance-sheet "$format" "${period[@]}"
  run accounts-receivable "$format"
  run accounts-payable "$format"
  run opening-balances "$format"
done

# The trial balance balances: its two totals are equal and not zero.
totals=$(grep "Totals:" "$dir/out/trial-balance.txt" | tr -s ' ')
debit=$(echo "$totals" | awk '{print $(NF-1)}')
credit=$(echo "$totals" | awk '{print $NF}')
[ "$debit" = "$credit" ] && [ "$debit" != "0" ] || fail "trial balance totals \"$totals\""
grep -q "Account Ledger" "$dir/out/account-ledger.txt" || fail "ledger title"
grep -q "1-1-1 - " "$dir/out/account-ledger.txt" || fail "ledger account label"
if command -v pdftotext > /dev/null; then
  pdftotext "$dir/out/trial-balance.pdf" - | grep -q "Trial Balance" || fail "PDF text"
fi

# A saved reply prints without a server, with the heading given.
"$reporter" trial-balance --packet "$dir/out/trial-balance.qrp" -o "$dir/x.txt" 2> "$dir/err" \
  && fail "a saved report was taken for a reply"
grep -q "quillmark-report: " "$dir/err" || fail "one-line message"

# Refusals: exit status 2 and one line naming the problem; no file written.
expect_refusal() {  # text-in-message arguments...
  local text="$1"
  shift
  set +e
  "$reporter" "$@" > /dev/null 2> "$dir/err"
  local status=$?
  set -e
  [ "$status" -eq 2 ] || fail "exit status $status for: $*"
  [ "$(wc -l < "$dir/err")" -eq 1 ] || fail "not one line for: $*: $(cat "$dir/err")"
  grep -qi -- "$text" "$dir/err" || fail "\"$text\" not in: $(cat "$dir/err")"
}
expect_refusal "no report" no-such-report "${common[@]}" -o "$dir/r.pdf"
expect_refusal "--from" trial-balance "${common[@]}" -o "$dir/r.pdf"
expect_refusal "M/D/YYYY" trial-balance "${common[@]}" --from 2026-01-01 --to 1/1/2026 -o "$dir/r.pdf"
expect_refusal "--account" account-ledger "${common[@]}" "${period[@]}" -o "$dir/r.pdf"
expect_refusal "no account" account-ledger "${common[@]}" "${period[@]}" --account 9-9-9 -o "$dir/r.pdf"
expect_refusal "format" trial-balance "${common[@]}" "${period[@]}" -o "$dir/r.doc"
expect_refusal "password" trial-balance --server "127.0.0.1:$port" --user admin "${period[@]}" -o "$dir/r.pdf"
printf 'wrong-password\n' > "$dir/wrong"
expect_refusal "login" trial-balance --server "127.0.0.1:$port" --user admin --password-file "$dir/wrong" \
  "${period[@]}" -o "$dir/r.pdf"
XDG_CONFIG_HOME="$dir/elsewhere" expect_refusal "certificate" trial-balance "${common[@]}" "${period[@]}" -o "$dir/r.pdf"
echo '<ReportTrialBalanceWithoutBalance><isSuccess>0</isSuccess><error>No such period</error></ReportTrialBalanceWithoutBalance>' \
  > "$dir/error.xml"
expect_refusal "No such period" trial-balance --packet "$dir/error.xml" -o "$dir/r.pdf"
[ ! -e "$dir/r.pdf" ] || fail "a refused run wrote its file"
"$reporter" --help | grep -q "trial-balance-with-openings" || fail "--help lists the reports"
echo "quillmark-report: all checks passed"
