#!/bin/sh
# vyr-case-result.sh LOG CASE: one case's verdict and output, from what its suite's entry
# left (vyr-suite-run.sh). Shell built-ins only: a run has well over a thousand of these.
log=$1
name=$2
file=$name
while :; do
  case $file in
    */*) file=${file%%/*}_${file#*/} ;;
    *) break ;;
  esac
done
if [ ! -f "$log" ]; then
  echo "vyr: $name: its suite left no output ($log): run the suite's entry"
  exit 1
fi
if [ ! -f "$log.d/$file" ]; then
  echo "vyr: $name did not run: its suite ended before it (output: $log)"
  exit 1
fi
verdict=
while IFS= read -r line; do
  if [ -z "$verdict" ]; then verdict=$line; continue; fi
  printf '%s\n' "$line"
done <"$log.d/$file"
case $verdict in
  passed) exit 0 ;;
  # A case the suite skipped (on this back-end, say): ctest shows it as not run.
  skipped) exit 77 ;;
  ended) echo "vyr: the suite ended during $name (output: $log)"; exit 1 ;;
  *) exit 1 ;;
esac
