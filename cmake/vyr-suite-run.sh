#!/bin/sh
# vyr-suite-run.sh LOG PROGRAM ARGS...: runs one test suite's cases in one process and
# prints its output. Each case's part of the output goes to LOG.d/<case>, led by its
# verdict, for the case's own entry (vyr-case-result.sh). Passes when the process ended
# as GoogleTest ends, failed cases or not (their entries report them); fails on a crash,
# a sanitizer report, a hang, or a failure outside every case.
#
# Several small suites may share one process (--gtest_filter=A.*:B.*, the first one's
# LOG): each other suite's cases go to its own log beside LOG, named as its entry names
# it (a '/' as '_'), and that log's <suite> file holds the process's verdict for the
# suite's own entry (read as a case is, with vyr-case-result.sh).
log=$1
shift
# An external command costs a fork and an exec, once per suite of a run: none where
# there is nothing to remove (a new build), and the awk below prints the output.
if [ -e "$log" ] || [ -e "$log.d" ] || [ -e "$log.suites" ]; then rm -rf "$log" "$log.d" "$log.suites"; fi
mkdir -p "$log.d" || exit 1
: >"$log.suites" || exit 1
for arg in "$@"; do
  case $arg in
    --gtest_filter=*:*)
      first=1
      set -f
      IFS=:
      for pattern in ${arg#--gtest_filter=}; do
        if [ $first = 1 ]; then first=0; continue; fi
        suite=${pattern%.\*}
        file=$suite
        while :; do
          case $file in
            */*) file=${file%%/*}_${file#*/} ;;
            *) break ;;
          esac
        done
        other=${log%/*}/$file.log
        if [ -e "$other" ] || [ -e "$other.d" ]; then rm -rf "$other" "$other.d"; fi
        mkdir -p "$other.d" || exit 1
        : >"$other" || exit 1
        printf '%s %s %s\n' "$suite" "$file" "$other" >>"$log.suites"
      done
      unset IFS
      set +f
      ;;
  esac
done
# Ended here before ctest's own limit would kill this shell and leave the program.
timeout -k 10 "${VYR_SUITE_TIMEOUT:-840}" "$@" >"$log" 2>&1
rc=$?
awk -v dir="$log.d" -v rc="$rc" -v out="$log" -v suites="$log.suites" '
  function ends(line, tag,   p, c) {
    p = tag name
    if (index(line, p) != 1) return 0
    c = substr(line, length(p) + 1, 1)
    return c == " " || c == "," || c == ""
  }
  function flush(verdict,   f, i, s, own) {
    f = name
    gsub("/", "_", f)
    s = substr(name, 1, index(name, ".") - 1)
    own = (s in other) ? other[s] : ""
    f = (own != "" ? own ".d" : dir) "/" f
    if (verdict != "passed" && verdict != "skipped") failed++
    print verdict > f
    for (i = 1; i <= n; i++) {
      print part[i] > f
      if (own != "") print part[i] >> own
    }
    close(f)
    name = ""
    n = 0
  }
  # "<suite> <its file name> <its log>" (the log may hold spaces).
  FILENAME == suites { p = $0; sub(/^[^ ]+ [^ ]+ /, "", p); other[$1] = p; file[$1] = $2; next }
  # The whole output, as it came, before the verdict lines.
  { print }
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
    why = ""
    if (rc == 0) why = ""
    else if (rc == 124 || rc == 137) why = "the suite did not end in time"
    else if (sanitizer) why = "a sanitizer report ends the suite"
    else if (!finished) why = "the suite ended before GoogleTest finished it"
    else if (outside != "") why = "failures outside every case:" outside
    else if (!failed) why = "the program failed (status " rc ") outside every case"
    # The suites that shared the process share its verdict.
    for (s in other) {
      f = other[s] ".d/" file[s]
      print (why == "" ? "passed" : "failed") > f
      print "vyr: " s " ran in one process with other suites (output: " out ")" > f
      if (why != "") print "vyr: " why > f
      close(f)
      close(other[s])
    }
    if (rc == 0) exit 0
    if (why != "") { print "vyr: " why; exit 1 }
    print "vyr: failed cases are reported by their own entries"
  }' "$log.suites" "$log"
