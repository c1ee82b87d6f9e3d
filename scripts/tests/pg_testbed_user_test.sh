#!/usr/bin/env bash
# scripts/pg-testbed started, used and stopped by a user who is not root (the README's
# commands as an ordinary user): the server runs as that user, the admin role reaches the
# database with PostGIS through DIR/env, and the stop ends the server. Run by root, it
# runs the test bed as the unprivileged account nobody; it is skipped (77) where the
# machine has no such account or that account cannot read the scripts.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/vyr-testbed-user.XXXXXX)
chmod 0755 "$work"
as_user() { "$@"; }
user=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  user=nobody
  if ! id "$user" >/dev/null 2>&1 || ! runuser -u "$user" -- test -r "$root/scripts/pg-testbed"; then
    echo "pg_testbed_user_test: skipped: no unprivileged account can read $root/scripts"
    rm -rf "$work"
    exit 77
  fi
  chown "$user" "$work"
  as_user() { runuser -u "$user" -- env HOME="$work" PATH=/usr/local/bin:/usr/bin:/bin "$@"; }
fi
cleanup() {
  local rc=$?
  as_user "$root/scripts/pg-testbed" stop "$work/pg" >/dev/null 2>&1 || true
  rm -rf "$work"
  exit $rc
}
trap cleanup EXIT
fail() { echo "pg_testbed_user_test: FAIL: $*" >&2; exit 1; }

as_user "$root/scripts/pg-testbed" start "$work/pg" || fail "the test bed did not start as $user"
pid=$(head -n 1 "$work/pg/data/postmaster.pid")
owner=$(ps -o user= -p "$pid" | tr -d ' ')
[ "$owner" = "$user" ] || fail "the server runs as $owner, not as $user"
answer=$(as_user bash -c 'source "$1/pg/env" && psql -XAtq -c "$2"' _ "$work" \
  "SELECT current_user || ' ' || (public.postgis_lib_version() IS NOT NULL)") ||
  fail "the admin role did not reach the database"
[ "$answer" = "vyr true" ] || fail "the database answered '$answer'"
as_user "$root/scripts/pg-testbed" stop "$work/pg" || fail "the stop failed"
# (A server that ended but whose parent has not reaped it yet counts as ended.)
state=$(ps -o stat= -p "$pid" || true)
[ -z "$state" ] || [ "${state#Z}" != "$state" ] || fail "the server still runs after the stop"
echo "pg_testbed_user_test: the test bed ran as $user (server process $pid), the admin reached PostGIS, and it stopped"
