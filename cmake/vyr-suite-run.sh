#!/bin/sh
# vyr-suite-run.sh LOG PROGRAM ARGS...: runs one test suite's cases in one process and
# prints its output. Each case's part of the output goes to LOG.d/<case>, led by its
# verdict, for the case's own entry (vyr-case-result.sh). Passes when the process ended
# as GoogleTest ends, failed cases or not (their entries report them); fails on a crash,
# a sanitizer report, a hang, or a failure outside every case.
log=$1
shift
rm -rf "$log" "$log.d"
mkdir -p "$log.d" || exit 1
# Ended here before ctest's own limit would kill this shell and leave the program.
timeout -k 10 "${VYR_SUITE_TIMEOUT:-840}" "$@" >"$log" 2>&1
rc=$?
cat "$log"
awk -v dir="$log.d" -v rc="$rc" '
  function ends(line, tag,   p, c) {
    p = tag name
    if (index(line, p) != 1) return 0
    c = substr(line, length(p) + 1, 1)
    return c == " " || c == "," || c == ""
  }
  function flush(verdict,   f, i) {
    f = name
    gsub("/", "_", f)
    f = dir "/" f
    if (verdict != "passed" && verdict != "skipped") failed++
    print verdict > f
    for (i = 1; i <= n; i++) print part[i] > f
    close(f)
    name = ""
    n = 0
  }
  /^==[0-9]+==ERROR|runtime error:/ { sanitizer = 1 }
  !finished && index($0, "[ RUN      ] ") == 1 {
    if (name != "") flush("ended")
    name = substr($0, 14)
    ran[name] = 1
    n = 0
  }
  name != "" {
    part[++n] = $0
    if (ends($0, "[       OK ] ")) flush("passed")
    else if (ends($0, "[  SKIPPED ] ")) flush("skipped")
    else if (ends($0, "[  FAILED  ] ")) flush("failed")
    next
  }
  /^\[==========\] .* ran\./ { finished = 1; next }
  finished && index($0, "[  FAILED  ] ") == 1 {
    what = substr($0, 14)
    sub(/, where .*$/, "", what)
    if (what ~ / tests?, listed below:$/) next
    if (!(what in ran)) outside = outside "\n  " what
  }
  END {
    if (name != "") flush("ended")
    if (rc == 0) exit 0
    if (rc == 124 || rc == 137) { print "vyr: the suite did not end in time"; exit 1 }
    if (sanitizer) { print "vyr: a sanitizer report ends the suite"; exit 1 }
    if (!finished) { print "vyr: the suite ended before GoogleTest finished it"; exit 1 }
    if (outside != "") { print "vyr: failures outside every case:" outside; exit 1 }
    if (!failed) { print "vyr: the program failed (status " rc ") outside every case"; exit 1 }
    print "vyr: failed cases are reported by their own entries"
  }' "$log"
