#!/usr/bin/env bash
# scripts/deps over a stand-in apt-get (and dpkg-query, npm and node). While another
# package run holds apt's lock it waits and goes on when the lock is let go, gives up
# with a message after its time limit, and does not wait on a failure that is not the
# lock's. For the main job (--main-job) it installs no test package and no grammar.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

mkdir "$work/bin"
# One package missing: mold (every one while $work/bare is there).
cat >"$work/bin/dpkg-query" <<STUB
#!/bin/sh
for a; do p=\$a; done
if [ "\$p" = mold ] || [ -f "$work/bare" ]; then printf 'install ok not-installed'; exit 0; fi
printf 'install ok installed'
STUB
# Fails on the lock while $work/busy holds a count above 0 (or "always"), then answers.
cat >"$work/bin/apt-get" <<STUB
#!/bin/sh
echo "\$*" >>"$work/calls"
n=\$(cat "$work/busy")
if [ "\$n" = always ] || [ "\$n" -gt 0 ]; then
  [ "\$n" = always ] || echo \$((n - 1)) >"$work/busy"
  echo "Reading package lists..."
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
  echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
  exit 100
fi
if [ -f "$work/broken" ]; then echo "E: Unable to locate package mold" >&2; exit 100; fi
echo "stand-in apt-get \$*"
STUB
printf '#!/bin/sh\nexit 0\n' >"$work/bin/node"
printf '#!/bin/sh\necho "$*" >>"%s/npm-calls"\n' "$work" >"$work/bin/npm"
chmod +x "$work/bin"/*
# The grammars as installed.
for g in tsql/node_modules/node-sql-parser oracle/node_modules/@guanmingchiu/sqlparser-ts; do
  mkdir -p "$work/$g"
done
echo '"version": "5.4.0"' >"$work/tsql/node_modules/node-sql-parser/package.json"
echo '"version": "0.62.0"' >"$work/oracle/node_modules/@guanmingchiu/sqlparser-ts/package.json"

# run_deps [ENV-COMMAND...] [-- DEPS-ARGUMENTS...]
run_deps() {
  : >"$work/calls"
  local pre=() args=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do pre+=("$1"); shift; done
  [ $# = 0 ] || { shift; args=("$@"); }
  rc=0
  PATH="$work/bin:$PATH" VYR_TSQL_GRAMMAR_DIR="$work/tsql" VYR_ORACLE_GRAMMAR_DIR="$work/oracle" \
    VYR_APT_LOCK_POLL=1 "${pre[@]}" "$root/scripts/deps" "${args[@]}" >"$work/out" 2>&1 || rc=$?
}
fail() {
  echo "FAIL $name: $1"
  sed 's/^/  | /' "$work/out"
  echo "  apt-get calls:"
  sed 's/^/  | /' "$work/calls"
  failures=$((failures + 1))
}

# name BUSY TIMEOUT RC CALLS OUTPUT-PATTERN [ABSENT-PATTERN]   (- checks no count or output)
expect() {
  name=$1
  echo "$2" >"$work/busy"
  run_deps env VYR_APT_LOCK_TIMEOUT="$3"
  [ "$rc" = "$4" ] || fail "exited $rc, expected $4"
  [ "$5" = - ] || [ "$(wc -l <"$work/calls")" = "$5" ] || fail "apt-get ran $(wc -l <"$work/calls") times, expected $5"
  [ "$6" = - ] || grep -qE "$6" "$work/out" || fail "no line matches: $6"
  if [ -n "${7:-}" ] && grep -qE "$7" "$work/out"; then fail "a line matches: $7"; fi
  return 0
}

# The lock held for two tries: one message naming its holder, then update and install.
expect lock_let_go 2 60 0 4 \
  "waiting for it up to 60 s" "still holds"
[ "$(grep -c "holds apt's lock" "$work/out")" = 1 ] || fail "the wait was announced more than once"
grep -q "(process 4242 (apt-get))" "$work/out" || fail "the message does not name the lock's holder"
grep -q "stand-in apt-get install -y -q --no-install-recommends mold" "$work/out" ||
  fail "the missing package was not installed"
[ "$(grep -c '^Reading package lists\.\.\.$' "$work/out")" = 1 ] || fail "every try printed apt's first line"
# Never let go: it gives up after its limit, with apt's own reason and how to go on.
expect lock_kept always 2 100 - \
  "still holds apt's lock after 2 s.*VYR_APT_LOCK_TIMEOUT"
grep -q "held by process 4242" "$work/out" || fail "apt's own reason was not shown"
[ "$(wc -l <"$work/calls")" -ge 2 ] || fail "it gave up without trying again"
# A failure of another kind fails at once.
touch "$work/broken"
expect other_failure 0 60 100 1 "Unable to locate package mold" "waiting"
rm "$work/broken"
# Nothing missing: apt is not run at all.
sed -i 's/= mold/= none/' "$work/bin/dpkg-query"
expect nothing_missing always 60 0 0 - "waiting"

# A bare machine, for the main job: the build's and the main job's packages, no test tool,
# no grammar; and for the tests, the test tools and both grammars too.
touch "$work/bare"
rm -rf "$work/tsql" "$work/oracle"
name=main_job
echo 0 >"$work/busy"
: >"$work/npm-calls"
run_deps env -- --main-job
[ "$rc" = 0 ] || fail "exited $rc"
installed=$(sed -n 's/^install -y -q --no-install-recommends //p' "$work/calls")
for p in build-essential libsqlite3-dev libgeos-dev libproj-dev postgresql-15-postgis-3 libssl-dev nodejs; do
  grep -qw -- "$p" <<<"$installed" || fail "$p was not installed"
done
for p in libgtest-dev libgmock-dev clang libclang-rt-14-dev unixodbc-dev odbc-postgresql libpcre2-dev; do
  if grep -qw -- "$p" <<<"$installed"; then fail "the test package $p was installed"; fi
done
[ ! -s "$work/npm-calls" ] || fail "a grammar was installed: $(cat "$work/npm-calls")"
name=tests
run_deps env
[ "$rc" != 2 ] || fail "exited $rc"
installed=$(sed -n 's/^install -y -q --no-install-recommends //p' "$work/calls")
for p in libgtest-dev clang unixodbc-dev libpcre2-dev libsqlite3-dev; do
  grep -qw -- "$p" <<<"$installed" || fail "$p was not installed"
done
grep -q "node-sql-parser@" "$work/npm-calls" || fail "the T-SQL grammar was not installed"
grep -q "sqlparser-ts@" "$work/npm-calls" || fail "the Oracle grammar was not installed"

if [ $failures != 0 ]; then
  echo "deps_test: $failures failure(s)"
  exit 1
fi
echo "deps_test: every case passed"
