# The suite entries' COST as the list script gives them, over a canned listing and a
# canned table of measured seconds: a measured suite takes its seconds (and no other
# entry's whose name starts alike, nor another program's), any other its cases at the
# program's tenths of a second each. A wrong cost passes every case but starts a long
# suite last, where it ends the run alone on one core.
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
if(failures)
  message(FATAL_ERROR "${failures} suite cost(s) wrong")
endif()
message("suite costs: every cost as expected")
