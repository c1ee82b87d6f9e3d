#!/bin/sh
# Lists a test program's cases into a file (vyr_suite_tests' step after the link). The
# program was linked a moment ago, and while another build job's process still holds the
# linker's descriptor of it, running it fails with "Text file busy" (exit 126): that
# failure alone is tried again, a few times; any other failure ends the step.
prog=$1
out=$2
tries=0
while :; do
  "$prog" --gtest_list_tests > "$out.tmp" 2> "$out.err" && break
  rc=$?
  if [ "$rc" -eq 126 ] && [ "$tries" -lt 30 ]; then
    tries=$((tries + 1))
    sleep 0.2
    continue
  fi
  cat "$out.err" >&2
  rm -f "$out.err" "$out.tmp"
  exit "$rc"
done
rm -f "$out.err"
mv "$out.tmp" "$out"
