#!/bin/sh
# The suite runner's and the case reader's verdicts over canned GoogleTest outputs: a
# failure must never read as a pass, and a pass must not fail the run.
scripts=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A stand-in test program: prints the canned output $1 and exits with $2.
cat >"$work/program" <<'PROG'
#!/bin/sh
cat "$1"
exit "$2"
PROG
chmod +x "$work/program"

# check_case LOG CASE VERDICT: the case reader's verdict on CASE in LOG, counted by $name.
check_case() {
  sh "$scripts/vyr-case-result.sh" "$1" "$2" >"$work/case.out" 2>&1
  case $? in
    0) got=pass ;;
    77) got=skip ;;
    *) got=fail ;;
  esac
  if [ "$got" != "$3" ]; then
    echo "FAIL $name: $2 gave $got, expected $3"
    sed 's/^/  | /' "$work/case.out"
    failures=$((failures + 1))
  fi
}

# expect NAME OUTPUT RC RUNNER_VERDICT CASE=VERDICT...
expect() {
  name=$1 output=$2 rc=$3 want_runner=$4
  shift 4
  printf '%s\n' "$output" >"$work/$name.out"
  log=$work/$name.log
  if sh "$scripts/vyr-suite-run.sh" "$log" "$work/program" "$work/$name.out" "$rc" >/dev/null 2>&1; then got=pass; else got=fail; fi
  if [ "$got" != "$want_runner" ]; then
    echo "FAIL $name: the suite's entry gave $got, expected $want_runner"
    failures=$((failures + 1))
  fi
  for pair in "$@"; do
    check_case "$log" "${pair%=*}" "${pair##*=}"
  done
}

expect all_pass '[==========] Running 2 tests from 1 test suite.
[ RUN      ] S.A
[       OK ] S.A (1 ms)
[ RUN      ] S.B
[       OK ] S.B (0 ms)
[==========] 2 tests from 1 test suite ran. (1 ms total)
[  PASSED  ] 2 tests.' 0 pass S.A=pass S.B=pass

expect one_fails '[ RUN      ] S.A
x.cpp:3: Failure
Expected equality
[  FAILED  ] S.A (1 ms)
[ RUN      ] S.AB
[       OK ] S.AB (0 ms)
[==========] 2 tests from 1 test suite ran. (1 ms total)
[  PASSED  ] 1 test.
[  FAILED  ] 1 test, listed below:
[  FAILED  ] S.A

 1 FAILED TEST' 1 pass S.A=fail S.AB=pass

expect parameters '[ RUN      ] P/S.A/0
[       OK ] P/S.A/0 (0 ms)
[ RUN      ] P/S.A/1
x.cpp:9: Failure
[  FAILED  ] P/S.A/1, where GetParam() = 4-byte object <01-00 00-00> (0 ms)
[ RUN      ] P/S.A/10
[       OK ] P/S.A/10 (0 ms)
[==========] 3 tests from 1 test suite ran. (1 ms total)
[  PASSED  ] 2 tests.
[  FAILED  ] 1 test, listed below:
[  FAILED  ] P/S.A/1, where GetParam() = 4-byte object <01-00 00-00>' 1 pass P/S.A/0=pass P/S.A/1=fail P/S.A/10=pass

expect skipped '[ RUN      ] S.A
[  SKIPPED ] S.A (0 ms)
[==========] 1 test from 1 test suite ran. (1 ms total)
[  PASSED  ] 0 tests.
[  SKIPPED ] 1 test, listed below:
[  SKIPPED ] S.A' 0 pass S.A=skip

expect crash_in_a_case '[ RUN      ] S.A
[       OK ] S.A (0 ms)
[ RUN      ] S.B
Segmentation fault' 139 fail S.A=pass S.B=fail S.C=fail

expect sanitizer_in_a_case '[ RUN      ] S.A
=================================================================
==123==ERROR: AddressSanitizer: heap-use-after-free on address 0x6020000000f0
SUMMARY: AddressSanitizer: heap-use-after-free' 1 fail S.A=fail

expect leak_at_exit '[ RUN      ] S.A
[       OK ] S.A (0 ms)
[==========] 1 test from 1 test suite ran. (1 ms total)
[  PASSED  ] 1 test.

=================================================================
==77==ERROR: LeakSanitizer: detected memory leaks
SUMMARY: AddressSanitizer: 24 byte(s) leaked in 1 allocation(s).' 23 fail S.A=pass

expect suite_set_up_fails '[ RUN      ] S.A
[  SKIPPED ] S.A (0 ms)
[==========] 1 test from 1 test suite ran. (1 ms total)
[  PASSED  ] 0 tests.
[  FAILED  ] 0 tests, listed below:
[  FAILED  ] S: SetUpTestSuite or TearDownTestSuite' 1 fail S.A=skip

expect exit_code_without_failed_case '[ RUN      ] S.A
[       OK ] S.A (0 ms)
[==========] 1 test from 1 test suite ran. (1 ms total)
[  PASSED  ] 1 test.
cannot drop the test database' 1 fail S.A=pass

expect timeout '[ RUN      ] S.A' 124 fail S.A=fail

# Small suites sharing one process: expect_shared NAME OUTPUT RC RUNNER_VERDICT FILTER
# LOG:CASE=VERDICT..., LOG the suite's log name beside the first one's (- for that one);
# a suite's own entry reads LOG:<suite>.
expect_shared() {
  name=$1 output=$2 rc=$3 want_runner=$4 filter=$5
  shift 5
  printf '%s\n' "$output" >"$work/$name.out"
  log=$work/$name.log
  if sh "$scripts/vyr-suite-run.sh" "$log" "$work/program" "$work/$name.out" "$rc" "--gtest_filter=$filter" \
    >/dev/null 2>&1; then got=pass; else got=fail; fi
  if [ "$got" != "$want_runner" ]; then
    echo "FAIL $name: the first suite's entry gave $got, expected $want_runner"
    failures=$((failures + 1))
  fi
  for pair in "$@"; do
    at=${pair%%:*} rest=${pair#*:}
    if [ "$at" = - ]; then at=$log; else at=$work/$at.log; fi
    check_case "$at" "${rest%=*}" "${rest##*=}"
  done
}

expect_shared shared_pass '[ RUN      ] S.A
[       OK ] S.A (0 ms)
[ RUN      ] T.B
[  SKIPPED ] T.B (0 ms)
[ RUN      ] P/U.C/0
[       OK ] P/U.C/0 (0 ms)
[==========] 3 tests from 3 test suites ran. (1 ms total)
[  PASSED  ] 2 tests.' 0 pass 'S.*:T.*:P/U.*' -:S.A=pass T:T.B=skip T:T=pass P_U:P/U.C/0=pass P_U:P/U=pass

# (Run after the one above: what it left for T and U must not answer now.)
expect_shared shared_crash '[ RUN      ] S.A
[       OK ] S.A (0 ms)
[ RUN      ] T.B
Segmentation fault' 139 fail 'S.*:T.*:P/U.*' -:S.A=pass T:T.B=fail T:T=fail P_U:P/U.C/0=fail P_U:P/U=fail

expect_shared shared_case_fails '[ RUN      ] S.A
[       OK ] S.A (0 ms)
[ RUN      ] T.B
x.cpp:3: Failure
[  FAILED  ] T.B (1 ms)
[==========] 2 tests from 2 test suites ran. (1 ms total)
[  PASSED  ] 1 test.
[  FAILED  ] 1 test, listed below:
[  FAILED  ] T.B' 1 pass 'S.*:T.*' -:S.A=pass T:T.B=fail T:T=pass

expect_shared shared_leak_at_exit '[ RUN      ] S.A
[       OK ] S.A (0 ms)
[ RUN      ] T.B
[       OK ] T.B (0 ms)
[==========] 2 tests from 2 test suites ran. (1 ms total)
[  PASSED  ] 2 tests.
==77==ERROR: LeakSanitizer: detected memory leaks' 23 fail 'S.*:T.*' -:S.A=pass T:T.B=pass T:T=fail

# A case reader with no suite run behind it fails.
if sh "$scripts/vyr-case-result.sh" "$work/none.log" S.A >/dev/null 2>&1; then
  echo "FAIL a case without its suite's output passed"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "suite scripts: every verdict as expected"
exit "$failures"
