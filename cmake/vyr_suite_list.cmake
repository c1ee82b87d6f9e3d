# Read by ctest (through a program's generated include file, see VyrSuiteTests.cmake):
# lists the program's cases and registers a suite entry per suite and a case entry per
# case. The entries are made again only when the program or its include file is newer.

function(_vyr_suite_quote out)
  set(q)
  foreach(v ${ARGN})
    string(APPEND q " [==[${v}]==]")
  endforeach()
  set(${out} "${q}" PARENT_SCOPE)
endfunction()

function(_vyr_suite_make_list)
  set(prog ${VYR_SUITE_PROGRAM})
  set(target ${VYR_SUITE_TARGET})
  # The build lists the cases when it links the program (in parallel with the rest of
  # the build); a listing older than the program is made again here.
  set(rc 0)
  if(EXISTS "${VYR_SUITE_LISTING}" AND NOT "${prog}" IS_NEWER_THAN "${VYR_SUITE_LISTING}")
    file(READ "${VYR_SUITE_LISTING}" listing)
  else()
    execute_process(COMMAND ${prog} --gtest_list_tests
                    WORKING_DIRECTORY ${VYR_SUITE_DIR}
                    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc
                    TIMEOUT 60)
  endif()
  if(NOT rc EQUAL 0)
    # A program that cannot list its cases is an entry that fails, not a silent gap.
    file(WRITE ${VYR_SUITE_LIST_FILE}
         "add_test([==[${target}_cannot_list_its_cases]==] [==[${prog}]==] --gtest_list_tests)\n"
         "set_tests_properties([==[${target}_cannot_list_its_cases]==] PROPERTIES"
         " WORKING_DIRECTORY [==[${VYR_SUITE_DIR}]==])\n")
    return()
  endif()
  # Parameter comments ("  # GetParam() = ...") are not part of the names.
  string(REGEX REPLACE "[ ]+#[^\n]*" "" listing "${listing}")
  string(REPLACE ";" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")

  _vyr_suite_quote(run_props ${VYR_SUITE_RUN_PROPERTIES})
  _vyr_suite_quote(case_props ${VYR_SUITE_CASE_PROPERTIES})
  _vyr_suite_quote(extra ${VYR_SUITE_EXTRA_ARGS})
  set(run_script ${VYR_SUITE_SCRIPTS}/vyr-suite-run.sh)
  set(case_script ${VYR_SUITE_SCRIPTS}/vyr-case-result.sh)
  set(log_dir ${VYR_SUITE_DIR}/suite-logs/${target})

  # Measured seconds of the dearest suites (suite_costs.txt): the longest start first.
  file(STRINGS "${VYR_SUITE_COSTS}" measured REGEX "^${target}/")
  set(text "# Generated from ${prog} --gtest_list_tests.\n")
  set(suite)
  set(cases)
  foreach(line ${lines} "VYR_END_OF_LIST")
    if(line MATCHES "^  ([^ ]+)$" AND suite)
      list(APPEND cases ${CMAKE_MATCH_1})
      continue()
    endif()
    if(suite AND cases)
      string(REPLACE "/" "_" log_name "${suite}")
      set(log ${log_dir}/${log_name}.log)
      set(entry ${target}/${suite})
      list(LENGTH cases n)
      # In seconds, as ctest's own timings of a later run: a listed suite its measured
      # time, any other its cases at the program's tenths of a second each.
      set(cost)
      foreach(m ${measured})
        if(m MATCHES "^([^ ]+) ([0-9.]+)$" AND CMAKE_MATCH_1 STREQUAL entry)
          set(cost ${CMAKE_MATCH_2})
        endif()
      endforeach()
      if(NOT cost)
        math(EXPR tenths "${n} * ${VYR_SUITE_COST_PER_CASE}")
        math(EXPR whole "${tenths} / 10")
        math(EXPR part "${tenths} % 10")
        set(cost ${whole}.${part})
      endif()
      string(APPEND text
        "add_test([==[${entry}]==] /bin/sh [==[${run_script}]==] [==[${log}]==] [==[${prog}]==]"
        " [==[--gtest_filter=${suite}.*]==]${extra})\n"
        "set_tests_properties([==[${entry}]==] PROPERTIES WORKING_DIRECTORY [==[${VYR_SUITE_DIR}]==]"
        " FIXTURES_SETUP [==[vyr_suite:${entry}]==] COST ${cost}${run_props})\n")
      foreach(c ${cases})
        string(APPEND text
          "add_test([==[${suite}.${c}]==] /bin/sh [==[${case_script}]==] [==[${log}]==] [==[${suite}.${c}]==])\n"
          "set_tests_properties([==[${suite}.${c}]==] PROPERTIES FIXTURES_REQUIRED [==[vyr_suite:${entry}]==]"
          "${case_props})\n")
      endforeach()
    endif()
    set(cases)
    set(suite)
    if(line MATCHES "^([^ ]+)\\.$")
      set(suite ${CMAKE_MATCH_1})
    endif()
  endforeach()
  file(WRITE ${VYR_SUITE_LIST_FILE} "${text}")
endfunction()

if(NOT VYR_SUITE_COSTS)
  set(VYR_SUITE_COSTS ${VYR_SUITE_SCRIPTS}/suite_costs.txt)
endif()
if(NOT EXISTS "${VYR_SUITE_PROGRAM}")
  add_test("${VYR_SUITE_TARGET}_NOT_BUILT" "${VYR_SUITE_TARGET}_NOT_BUILT")
  return()
endif()
if(NOT EXISTS "${VYR_SUITE_LIST_FILE}" OR "${VYR_SUITE_PROGRAM}" IS_NEWER_THAN "${VYR_SUITE_LIST_FILE}"
   OR "${VYR_SUITE_INCLUDE_FILE}" IS_NEWER_THAN "${VYR_SUITE_LIST_FILE}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${VYR_SUITE_LIST_FILE}"
   OR "${VYR_SUITE_COSTS}" IS_NEWER_THAN "${VYR_SUITE_LIST_FILE}")
  _vyr_suite_make_list()
endif()
include("${VYR_SUITE_LIST_FILE}")
