#!/usr/bin/env bash
# The administrator's commands as they are typed: books made without admin's password, the
# password set from standard input and from a file, the audit trail listed while a server serves
# the same books, and a period closed and reopened from the command line.
set -euo pipefail
server="$1"
dir=$(mktemp -d)
server_pid=""
cleanup() {
  [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
  [ -z "$server_pid" ] || wait "$server_pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
refused() {  # refused EXPECTED-MESSAGE COMMAND...: the command fails and says so
  local expected="$1"; shift
  if "$@" > "$dir/out" 2> "$dir/err"; then fail "$* succeeded"; fi
  grep -qF -- "$expected" "$dir/err" || fail "$* said: $(cat "$dir/err")"
}

# Books without a usable admin password say how to set one, and print no password.
"$server" init --data-dir "$dir/plain" --no-admin-password > "$dir/init.out"
grep -q "set-password --data-dir $dir/plain admin" "$dir/init.out" || fail "init: $(cat "$dir/init.out")"
grep -qi "password [A-Za-z0-9]\{16\}" "$dir/init.out" && fail "init printed a password"
refused "excludes" "$server" init --data-dir "$dir/other" --no-admin-password --admin-password some-password-1

echo "console-password-1" | "$server" set-password --data-dir "$dir/plain" admin > "$dir/set.out"
grep -q "The password of admin is set" "$dir/set.out" || fail "set-password: $(cat "$dir/set.out")"
printf 'file-password-12\n' > "$dir/pw"
"$server" set-password --data-dir "$dir/plain" --password-file "$dir/pw" > /dev/null
refused "at least 8 characters" sh -c "echo short | \"$server\" set-password --data-dir \"$dir/plain\""
refused 'There is no user named "nobody"' sh -c "echo long-enough-1 | \"$server\" set-password --data-dir \"$dir/plain\" nobody"
refused "There are no books at $dir/missing/books.sqlite" "$server" set-password --data-dir "$dir/missing" --password-file "$dir/pw"
[ ! -e "$dir/missing" ] || fail "set-password made a folder for books that do not exist"

# The demo books, served while the audit trail is read and the books are closed.
"$server" demo --data-dir "$dir/demo" --admin-password demo-password-1 > /dev/null
"$server" serve --data-dir "$dir/demo" --listen 127.0.0.1:0 > "$dir/serve.out" 2> "$dir/serve.err" &
server_pid=$!
for _ in $(seq 1 100); do
  grep -q "Serving" "$dir/serve.err" && break
  kill -0 "$server_pid" 2>/dev/null || fail "the server did not start: $(cat "$dir/serve.err")"
  sleep 0.1
done

"$server" audit --data-dir "$dir/demo" > "$dir/all.txt"
grep -Eq "^#[0-9]+  .*  admin  create  DV-1$" "$dir/all.txt" || fail "audit: $(head -5 "$dir/all.txt")"
grep -q "^    after:  voucherno=DV-1; date=" "$dir/all.txt" || fail "audit shows no values: $(head -5 "$dir/all.txt")"
"$server" audit --data-dir "$dir/demo" --voucher jv-2 --format csv -o "$dir/jv2.csv"
[ "$(head -n 1 "$dir/jv2.csv" | tr -d '\r')" = "id,time,user,operation,subject,before,after" ] || fail "CSV header: $(head -n 1 "$dir/jv2.csv")"
[ "$(wc -l < "$dir/jv2.csv")" -eq 2 ] || fail "JV-2 has $(($(wc -l < "$dir/jv2.csv") - 1)) entries"
grep -q ",admin,create,JV-2," "$dir/jv2.csv" || fail "CSV row: $(cat "$dir/jv2.csv")"
refused "--voucher needs a voucher number" "$server" audit --data-dir "$dir/demo" --voucher 7
refused "There is no account with the code 9-9" "$server" audit --data-dir "$dir/demo" --account 9-9
refused "--from needs a date as M/D/YYYY" "$server" audit --data-dir "$dir/demo" --from 2026-01-01
refused "There are no books at $dir/none/books.sqlite" "$server" audit --data-dir "$dir/none"

echo demo-password-1 > "$dir/admin-pw"
"$server" close-period --data-dir "$dir/demo" --until 1/31/2026 --password-file "$dir/admin-pw" > "$dir/close.out"
grep -qx "The books are now closed up to and including 1/31/2026." "$dir/close.out" || fail "close-period: $(cat "$dir/close.out")"
echo wrong-password > "$dir/wrong-pw"
refused "Invalid user name or password." "$server" close-period --data-dir "$dir/demo" --until 2/28/2026 --password-file "$dir/wrong-pw"
refused "--until needs a date as M/D/YYYY" "$server" close-period --data-dir "$dir/demo" --until 31/1/2026 --password-file "$dir/admin-pw"
"$server" close-period --data-dir "$dir/demo" --until none --password-file "$dir/admin-pw" > "$dir/reopen.out"
grep -q "Reopened the books (they were closed up to and including 1/31/2026); nothing is closed now." "$dir/reopen.out" ||
  fail "reopening: $(cat "$dir/reopen.out")"
"$server" audit --data-dir "$dir/demo" --format csv | grep -q ",admin,reopen-period,closed period,1/31/2026," ||
  fail "the reopening is not in the audit trail"

kill "$server_pid"
wait "$server_pid" 2>/dev/null || true
server_pid=""
"$server" check --data-dir "$dir/demo" > /dev/null
