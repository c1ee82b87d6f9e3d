#!/usr/bin/env bash
# The main job as scripts/setup-instance runs it, on the test bed: a database of its
# own, an installation home made by scripts/make-home, the engine installed by vyrsetup
# with that home (coordinate systems and their spatial-reference seeds included), then
# vyrdemo twice (the second run replaces the first one's layer). Prints what they print;
# fails when a step fails.
#
#   main_job_test.sh BUILD_DIR GEOJSON [vyrdemo arguments...]
#
# GEOJSON "countries" is the main job's own data (scripts/demo-data).
#
# The home holds the build's coordinate-system file and seeds (targets gcspcs_cref and
# gcspcs_seed), as scripts/make-home gives them to setup-instance's install.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:?usage: main_job_test.sh BUILD_DIR GEOJSON [vyrdemo arguments...]}
geojson=${2:?usage: main_job_test.sh BUILD_DIR GEOJSON [vyrdemo arguments...]}
shift 2
if [ "$geojson" = countries ]; then
  geojson=$("$root/scripts/demo-data")
fi

db=vyrdemo_$$
home=$(mktemp -d)
cleanup() {
  local rc=$?
  psql -qX -d postgres -c "DROP DATABASE IF EXISTS $db WITH (FORCE)" >/dev/null || true
  rm -rf "$home"
  exit $rc
}
trap cleanup EXIT
psql -qX -d postgres -c "CREATE DATABASE $db TEMPLATE $PGDATABASE"
export PGDATABASE=$db

"$root/scripts/make-home" "$home" "$build"
[ -f "$home/etc/gcspcs.seed" ] || { echo "main_job_test: the build wrote no seeds (target gcspcs_seed)" >&2; exit 1; }

vyrsetup="$build/tools/vyrsetup/vyrsetup"
"$vyrsetup" install --home "$home" --database "$PGDATABASE" --user "$PGUSER" --yes
"$build/tools/demo/vyrdemo" --geojson "$geojson" --home "$home" "$@"
"$build/tools/demo/vyrdemo" --geojson "$geojson" --home "$home" "$@"
# What the database holds, asked on a connection of its own: the second run's rows only.
echo "main_job_test: the database holds $(psql -XAtq -c 'SELECT count(*) FROM vyr.countries') countries"
