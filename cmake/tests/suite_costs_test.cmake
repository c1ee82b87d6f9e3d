# The suite entries' COST as the list script gives them, over a canned listing and a
# canned table of measured seconds: a measured suite takes its seconds (and no other
# entry's whose name starts alike, nor another program's), any other its cases at the
# program's tenths of a second each. A wrong cost passes every case but starts a long
# suite last, where it ends the run alone on one core.
# The same listing with small suites sharing a process: one entry runs them, costing all.
# cmake -DSCRIPTS=<cmake folder> -DWORK=<scratch folder> -P suite_costs_test.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/prog "")
file(WRITE ${WORK}/prog_cases.txt
     "Running main() from gtest_main.cc\nFast.\n  A\n  B\nSlow.\n  Only\nParam/Case.\n  X/0  # GetParam() = 0\n")
file(WRITE ${WORK}/costs.txt "other_prog/Fast 7.0\nprog/Fastest 9.0\nprog/Slow 42.5\n")

set(VYR_SUITE_TARGET prog)
set(VYR_SUITE_PROGRAM ${WORK}/prog)
set(VYR_SUITE_DIR ${WORK})
set(VYR_SUITE_LIST_FILE ${WORK}/prog_suites.cmake)
set(VYR_SUITE_LISTING ${WORK}/prog_cases.txt)
set(VYR_SUITE_INCLUDE_FILE ${WORK}/prog_suites_include.cmake)
set(VYR_SUITE_COST_PER_CASE 12)
set(VYR_SUITE_SCRIPTS ${SCRIPTS})
set(VYR_SUITE_COSTS ${WORK}/costs.txt)
# ctest's own commands; here the list file's text is what is checked.
function(add_test)
endfunction()
function(set_tests_properties)
endfunction()
include(${SCRIPTS}/vyr_suite_list.cmake)

file(READ ${VYR_SUITE_LIST_FILE} list)
set(failures 0)
foreach(want "prog/Slow=42.5" "prog/Fast=2.4" "prog/Param/Case=1.2")
  string(REGEX REPLACE "=.*" "" entry "${want}")
  string(REGEX REPLACE ".*=" "" cost "${want}")
  if(NOT list MATCHES "set_tests_properties\\(\\[==\\[${entry}\\]==\\] PROPERTIES [^\n]* COST ([0-9.]+)")
    message("FAIL ${entry}: no suite entry with a cost")
    math(EXPR failures "${failures} + 1")
  elseif(NOT CMAKE_MATCH_1 STREQUAL cost)
    message("FAIL ${entry}: cost ${CMAKE_MATCH_1}, expected ${cost}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

# Small suites sharing a process (VYR_SUITE_BATCH, tenths of a second): Fast (2.4 s) and
# Param/Case (1.2 s) run in Fast's entry, which costs both; the measured Slow runs alone.
# Param/Case's entry and case read that process's verdict and require Fast's entry.
set(VYR_SUITE_BATCH 30)
file(REMOVE ${VYR_SUITE_LIST_FILE})
include(${SCRIPTS}/vyr_suite_list.cmake)
file(READ ${VYR_SUITE_LIST_FILE} list)
set(q "\\[==\\[")
set(e "\\]==\\]")
foreach(want
    "add_test\\(${q}prog/Fast${e} [^\n]* ${q}--gtest_filter=Fast\\.\\*:Param/Case\\.\\*${e}\\)"
    "set_tests_properties\\(${q}prog/Fast${e} PROPERTIES [^\n]* COST 3\\.6\\)"
    "add_test\\(${q}prog/Slow${e} [^\n]* ${q}--gtest_filter=Slow\\.\\*${e}\\)"
    "set_tests_properties\\(${q}prog/Slow${e} PROPERTIES [^\n]* COST 42\\.5\\)"
    "add_test\\(${q}prog/Param/Case${e} /bin/sh ${q}[^\n]*/vyr-case-result\\.sh${e} ${q}[^\n]*/Param_Case\\.log${e} ${q}Param/Case${e}\\)"
    "set_tests_properties\\(${q}prog/Param/Case${e} PROPERTIES FIXTURES_REQUIRED ${q}vyr_suite:prog/Fast${e}\\)"
    "set_tests_properties\\(${q}Param/Case\\.X/0${e} PROPERTIES FIXTURES_REQUIRED ${q}vyr_suite:prog/Fast${e}\\)"
    "set_tests_properties\\(${q}Slow\\.Only${e} PROPERTIES FIXTURES_REQUIRED ${q}vyr_suite:prog/Slow${e}\\)")
  if(NOT list MATCHES "${want}")
    message("FAIL shared process: no line matching ${want}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(list MATCHES "FIXTURES_SETUP ${q}vyr_suite:prog/Param/Case${e}")
  message("FAIL shared process: Param/Case has a process of its own")
  math(EXPR failures "${failures} + 1")
endif()

if(failures)
  message(FATAL_ERROR "${failures} suite cost(s) wrong")
endif()
message("suite costs: every cost as expected")
