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
# With VYR_MAIN_JOB_HOSTILE_PATH=1 the admin's search path in that database puts a schema
# of a table named countries, of PostGIS's function names (each answering NULL) and of
# its box operator && (answering false) before PostGIS's own: the engine names what it
# sends, so every answer stays the same.
#
# The home holds the build's coordinate-system file and seeds (targets gcspcs_cref and
# gcspcs_seed), as scripts/make-home gives them to setup-instance's install.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:?usage: main_job_test.sh BUILD_DIR GEOJSON [vyrdemo arguments...]}
geojson=${2:?usage: main_job_test.sh BUILD_DIR GEOJSON [vyrdemo arguments...]}
shift 2
main_data=0
if [ "$geojson" = countries ]; then
  geojson=$("$root/scripts/demo-data")
  main_data=1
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
if [ "${VYR_MAIN_JOB_HOSTILE_PATH:-0}" = 1 ]; then
  psql -qX -v ON_ERROR_STOP=1 >/dev/null <<SQL
CREATE SCHEMA hostile;
GRANT USAGE ON SCHEMA hostile TO PUBLIC;
CREATE TABLE hostile.countries (objectid integer, a3 text, shape public.geometry);
INSERT INTO hostile.countries VALUES (1, 'XXX', NULL);
GRANT SELECT ON hostile.countries TO PUBLIC;
DO \$\$
DECLARE
  f record;
BEGIN
  FOR f IN SELECT p.proname, pg_catalog.pg_get_function_identity_arguments(p.oid) AS args,
                  pg_catalog.pg_get_function_result(p.oid) AS ret
             FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace
            WHERE n.nspname = 'public' AND p.prokind = 'f' AND NOT p.proretset
              AND lower(p.proname) IN ('st_asewkb', 'st_asbinary', 'st_setsrid', 'st_geomfromewkb',
                'st_geomfromwkb', 'st_srid', 'st_xmin', 'st_ymin', 'st_xmax', 'st_ymax', 'st_zmin', 'st_zmax',
                'st_npoints', 'st_zmflag', 'st_m', 'st_intersects', 'st_touches', 'st_contains', 'st_within',
                'st_relate', 'st_envelope', 'st_makeenvelope', 'st_isvalid', 'st_makevalid', 'st_transform',
                'st_x', 'st_y', 'st_geometrytype', 'st_dimension', 'st_coorddim', 'st_isempty', 'st_area',
                'st_length', 'st_perimeter', 'box2d')
  LOOP
    EXECUTE pg_catalog.format('CREATE FUNCTION hostile.%I(%s) RETURNS %s LANGUAGE sql AS %L', f.proname, f.args,
                              f.ret, 'SELECT NULL::' || f.ret);
  END LOOP;
END
\$\$;
CREATE FUNCTION hostile.never(public.geometry, public.geometry) RETURNS boolean LANGUAGE sql AS 'SELECT false';
CREATE OPERATOR hostile.&& (LEFTARG = public.geometry, RIGHTARG = public.geometry, FUNCTION = hostile.never);
ALTER ROLE "$PGUSER" IN DATABASE "$db" SET search_path = "\$user", hostile, public;
SQL
  echo "main_job_test: the admin's search path puts schema hostile before PostGIS's"
fi

"$root/scripts/make-home" "$home" "$build"
[ -f "$home/etc/gcspcs.seed" ] || { echo "main_job_test: the build wrote no seeds (target gcspcs_seed)" >&2; exit 1; }

vyrsetup="$build/tools/vyrsetup/vyrsetup"
"$vyrsetup" install --home "$home" --database "$PGDATABASE" --user "$PGUSER" --yes
demo=("$build/tools/demo/vyrdemo" --geojson "$geojson" --home "$home" --grant editor1,editor2)
# The states and lineage rows a run leaves: a rerun leaves as many as the first run did.
states() { psql -XAtq -c "SELECT (SELECT count(*) FROM vyr.vyr_states) || ' ' || (SELECT count(*) FROM vyr.vyr_state_lineages)"; }
"${demo[@]}" "$@"
read -r first_states first_lineages <<<"$(states)"
"${demo[@]}" "$@"
read -r states_left lineages_left <<<"$(states)"
if [ "$states_left $lineages_left" != "$first_states $first_lineages" ]; then
  echo "main_job_test: the second run left $states_left state(s) and $lineages_left lineage row(s)," \
    "the first $first_states and $first_lineages" >&2
  exit 1
fi
echo "main_job_test: the second run left $states_left state(s) and $lineages_left lineage row(s), as the first did"
# What the database holds, asked on connections of their own: the second run's rows only,
# read by the admin and by an editor the layer was granted to, and the one version the
# second run left.
echo "main_job_test: the database holds $(psql -XAtq -c 'SELECT count(*) FROM vyr.countries') countries"
echo "main_job_test: editor1 reads $(PGUSER=editor1 PGPASSWORD="$VYR_PG_EDITOR_PASSWORD" \
  psql -XAtq -c 'SELECT count(*) FROM vyr.countries') countries"
echo "main_job_test: $(psql -XAtq -c "SELECT count(*) FROM vyr.vyr_versions WHERE name LIKE 'demo%'") demo version(s)"
if [ $main_data = 1 ]; then
  # The country at other points, found by the engine in the stored shapes: Paris lies in an
  # outline the shape library repaired; a point in the sea is in no country and fails.
  for at in 2.35,48.85 13.4,52.52; do
    "${demo[@]}" --at "$at" | grep -E "the country at|touching|the moved country|vyrdemo:"
  done
  sea=0
  "${demo[@]}" --at -30,40 >"$home/sea.log" || sea=$?
  if [ $sea = 0 ] || ! grep -q "no loaded country holds that point" "$home/sea.log"; then
    cat "$home/sea.log"
    echo "main_job_test: a point in the sea did not fail the run" >&2
    exit 1
  fi
  echo "main_job_test: the point -30 40 lies in no country: the run exited $sea"
fi
# A clean run leaves no error in the DBMS's own log: existence checks ask the catalogue.
log="${VYR_PG_SOCKET_DIR:-}/server.log"
if [ -f "$log" ] && grep -q "db=" "$log"; then
  errors=$(grep -c "db=$db ERROR:" "$log" || true)
  echo "main_job_test: $errors ERROR line(s) of database $db in the server's log"
  if [ "$errors" != 0 ]; then
    grep -A1 "db=$db ERROR:" "$log" | head -n 20 >&2
    exit 1
  fi
fi
