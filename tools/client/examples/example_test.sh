#!/usr/bin/env bash
# The client example of docs/client.md, run as a test: the page's code blocks are the
# example's marked regions, word for word, and the example runs on an instance installed
# as scripts/setup-instance installs one (a database of its own copied from the test
# bed's template, an installation home, vyrsetup). Prints what the example prints; fails
# when the page and the source differ or a step fails.
#
#   example_test.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:?usage: example_test.sh BUILD_DIR}
source_file="$root/tools/client/examples/client_example.cpp"
page="$root/docs/client.md"

# Every block of the page that names a region ("```cpp" after a line "<!-- region NAME -->")
# must be that region of the source, and every region must be on the page.
work=$(mktemp -d)
db=vyrclient_example_$$
cleanup() {
  local rc=$?
  psql -qX -d postgres -c "DROP DATABASE IF EXISTS $db WITH (FORCE)" >/dev/null 2>&1 || true
  rm -rf "$work"
  exit $rc
}
trap cleanup EXIT
# A region keeps its lines less the indentation of its marker.
awk -v dir="$work/src" 'BEGIN { system("mkdir -p " dir) }
  /^ *\/\/ \[end\]$/ { out = ""; next }
  /^ *\/\/ \[[a-z]+\]$/ { name = $0; gsub(/[^a-z]/, "", name); out = dir "/" name
                            indent = $0; sub(/\/.*/, "", indent); next }
  out != "" { if (substr($0, 1, length(indent)) == indent) $0 = substr($0, length(indent) + 1); print > out }' \
  "$source_file"
awk -v dir="$work/doc" 'BEGIN { system("mkdir -p " dir) }
  /^<!-- region [a-z]+ -->$/ { name = $3; next }
  name != "" && /^```cpp$/ { out = dir "/" name; next }
  out != "" && /^```$/ { out = ""; name = ""; next }
  out != "" { print > out }' "$page"
regions=$(ls "$work/src")
[ -n "$regions" ] || { echo "example_test: the example marks no region" >&2; exit 1; }
for r in $regions; do
  [ -f "$work/doc/$r" ] || { echo "example_test: docs/client.md does not show the region $r" >&2; exit 1; }
  if ! diff -u "$work/doc/$r" "$work/src/$r"; then
    echo "example_test: docs/client.md differs from the example's region $r (above)" >&2
    exit 1
  fi
done
for r in $(ls "$work/doc"); do
  [ -f "$work/src/$r" ] || { echo "example_test: docs/client.md shows a region $r the example does not have" >&2; exit 1; }
done
echo "example_test: docs/client.md shows the example's regions: $(echo $regions)"

psql -qX -d postgres -c "CREATE DATABASE $db TEMPLATE $PGDATABASE"
export PGDATABASE=$db
home="$work/home"
"$root/scripts/make-home" "$home" "$build" >/dev/null
"$build/tools/vyrsetup/vyrsetup" install --home "$home" --database "$PGDATABASE" --user "$PGUSER" --yes >/dev/null
"$build/tools/demo/vyrclient_example" --home "$home"
