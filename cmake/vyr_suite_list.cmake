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

# The entries of the suites with these indices, run by one process (the first suite's
# entry); the others' entries read its verdict for them (vyr-suite-run.sh). A macro: it
# reads and extends the list maker's variables.
macro(_vyr_suite_entries)
  set(_first)
  set(_filter)
  set(_tenths 0)
  foreach(_i ${ARGN})
    if(NOT "${_filter}" STREQUAL "")
      string(APPEND _filter ":")
    endif()
    string(APPEND _filter "${suite_${_i}}.*")
    math(EXPR _tenths "${_tenths} + ${tenths_${_i}}")
  endforeach()
  math(EXPR _whole "${_tenths} / 10")
  math(EXPR _part "${_tenths} % 10")
  foreach(_i ${ARGN})
    set(_suite ${suite_${_i}})
    string(REPLACE "/" "_" _log_name "${_suite}")
    set(_log ${log_dir}/${_log_name}.log)
    set(_entry ${target}/${_suite})
    if("${_first}" STREQUAL "")
      set(_first ${_entry})
      string(APPEND text
        "add_test([==[${_entry}]==] /bin/sh [==[${run_script}]==] [==[${_log}]==] [==[${prog}]==]"
        " [==[--gtest_filter=${_filter}]==]${extra})\n"
        "set_tests_properties([==[${_entry}]==] PROPERTIES WORKING_DIRECTORY [==[${VYR_SUITE_DIR}]==]"
        " FIXTURES_SETUP [==[vyr_suite:${_entry}]==] COST ${_whole}.${_part}${run_props})\n")
    else()
      string(APPEND text
        "add_test([==[${_entry}]==] /bin/sh [==[${case_script}]==] [==[${_log}]==] [==[${_suite}]==])\n"
        "set_tests_properties([==[${_entry}]==] PROPERTIES FIXTURES_REQUIRED [==[vyr_suite:${_first}]==]"
        "${case_props})\n")
    endif()
    foreach(_c ${cases_${_i}})
      string(APPEND text
        "add_test([==[${_suite}.${_c}]==] /bin/sh [==[${case_script}]==] [==[${_log}]==] [==[${_suite}.${_c}]==])\n"
        "set_tests_properties([==[${_suite}.${_c}]==] PROPERTIES FIXTURES_REQUIRED [==[vyr_suite:${_first}]==]"
        "${case_props})\n")
    endforeach()
  endforeach()
endmacro()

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
  set(count 0)
  foreach(line ${lines} "VYR_END_OF_LIST")
    if(line MATCHES "^  ([^ ]+)$" AND suite)
      list(APPEND cases ${CMAKE_MATCH_1})
      continue()
    endif()
    if(suite AND cases)
      set(entry ${target}/${suite})
      list(LENGTH cases n)
      # In tenths of a second, as ctest's own timings of a later run: a listed suite its
      # measured time, any other its cases at the program's tenths of a second each.
      math(EXPR tenths "${n} * ${VYR_SUITE_COST_PER_CASE}")
      foreach(m ${measured})
        if(m MATCHES "^([^ ]+) ([0-9]+)(\\.([0-9]))?[0-9]*$" AND CMAKE_MATCH_1 STREQUAL entry)
          set(tenth ${CMAKE_MATCH_4})
          if("${tenth}" STREQUAL "")
            set(tenth 0)
          endif()
          math(EXPR tenths "${CMAKE_MATCH_2} * 10 + ${tenth}")
        endif()
      endforeach()
      set(suite_${count} ${suite})
      set(cases_${count} ${cases})
      set(tenths_${count} ${tenths})
      math(EXPR count "${count} + 1")
    endif()
    set(cases)
    set(suite)
    if(line MATCHES "^([^ ]+)\\.$")
      set(suite ${CMAKE_MATCH_1})
    endif()
  endforeach()

  # Suites of less than VYR_SUITE_BATCH tenths of a second share a process, a few at a
  # time up to about that cost: a process's start and end (the libraries, the sanitizers,
  # the leak scan) cost more than most such suites' cases. Every suite and case keeps
  # its entry. Unset or 0: a process per suite.
  set(batch)
  set(batch_tenths 0)
  set(i 0)
  while(i LESS_EQUAL count)
    set(close OFF)
    if(i EQUAL count)
      set(close ON)
    elseif(NOT VYR_SUITE_BATCH OR NOT tenths_${i} LESS VYR_SUITE_BATCH)
      _vyr_suite_entries(${i})
    else()
      list(APPEND batch ${i})
      math(EXPR batch_tenths "${batch_tenths} + ${tenths_${i}}")
      list(LENGTH batch size)
      if(NOT batch_tenths LESS VYR_SUITE_BATCH OR size EQUAL 12)
        set(close ON)
      endif()
    endif()
    if(close AND NOT "${batch}" STREQUAL "")
      _vyr_suite_entries(${batch})
      set(batch)
      set(batch_tenths 0)
    endif()
    math(EXPR i "${i} + 1")
  endwhile()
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
