# The test programs' precompiled header: GoogleTest and the standard library, compiled
# once (vyr_test_pch) and reused by every test program. Only headers from outside the
# tree: a change to the engine's headers must not rebuild it and with it every test.
#
# A precompiled header is only used with the options it was made with (GCC falls back
# to the plain headers otherwise, warning under -Winvalid-pch; clang refuses the
# compile): it is compiled as the test programs are, position-independent executable
# code, -O0 when instrumented. A source built with other options (SKIP_PRECOMPILE_HEADERS)
# goes without.
set(VYR_TEST_PCH_HEADERS
  <gtest/gtest.h>
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib>
  <cstring> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream>
  <string> <string_view> <thread> <unordered_map> <unordered_set> <utility> <vector>)
# Under clang, <regex> too, and the regular expressions' calls the tests make
# (test_pch_instances.h), compiled once with the header's functions.
set(VYR_TEST_PCH_CLANG_HEADERS ${VYR_TEST_PCH_HEADERS} <regex>)

option(VYR_TEST_PCH "Precompile the test programs' common headers" ON)

# Under clang it is made outside the tree (cmake/VyrPch.cmake), the same bytes from every
# clone, so that the compiler cache hits the test compiles of a fresh clone.
if(VYR_TEST_PCH AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  get_target_property(gtest_defs GTest::gtest INTERFACE_COMPILE_DEFINITIONS)
  get_target_property(gtest_options GTest::gtest INTERFACE_COMPILE_OPTIONS)
  get_target_property(gtest_dirs GTest::gtest INTERFACE_INCLUDE_DIRECTORIES)
  get_directory_property(dir_options COMPILE_OPTIONS)
  _vyr_pch_base_flags(flags PIE)
  list(APPEND flags ${dir_options})
  if(VYR_SANITIZE)
    list(APPEND flags -O0)
  endif()
  list(APPEND flags ${CMAKE_CXX${CMAKE_CXX_STANDARD}_STANDARD_COMPILE_OPTION})
  if(gtest_options)
    list(APPEND flags ${gtest_options})
  endif()
  foreach(d ${gtest_defs})
    if(d)
      list(APPEND flags -D${d})
    endif()
  endforeach()
  foreach(d ${gtest_dirs})
    if(d AND NOT d STREQUAL "/usr/include")
      list(APPEND flags -isystem ${d})
    endif()
  endforeach()
  _vyr_pch_make(VYR_TEST_PCH_FILE VYR_TEST_PCH_TARGET test-pch "${flags}" CODE VYR_TEST_PCH_CODE
                TEXT ${CMAKE_CURRENT_LIST_DIR}/test_pch_instances.h ${VYR_TEST_PCH_CLANG_HEADERS})
  add_custom_target(vyr_test_pch)
  add_dependencies(vyr_test_pch ${VYR_TEST_PCH_TARGET})
elseif(VYR_TEST_PCH)
  add_library(vyr_test_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/test_pch.cpp)
  set_target_properties(vyr_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(vyr_test_pch PRIVATE -fPIE)
  if(VYR_SANITIZE)
    target_compile_options(vyr_test_pch PRIVATE -O0)
  endif()
  target_link_libraries(vyr_test_pch PRIVATE GTest::gtest)
  target_precompile_headers(vyr_test_pch PRIVATE ${VYR_TEST_PCH_HEADERS})
endif()

# vyr_test_pch(target): the test program includes the shared precompiled header.
function(vyr_test_pch target)
  if(NOT VYR_TEST_PCH)
    return()
  endif()
  if(NOT VYR_TEST_PCH_FILE)
    target_precompile_headers(${target} REUSE_FROM vyr_test_pch)
    return()
  endif()
  add_dependencies(${target} vyr_test_pch)
  # The header's functions, compiled once (an object library's objects go into programs
  # that include the header too); its sections no call reaches are left out
  # (cmake/VyrPch.cmake).
  target_link_libraries(${target} PRIVATE ${VYR_TEST_PCH_CODE})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE -Wl,--gc-sections)
  endif()
  # Source by source, once the folder is read (after vyr_unity's batches).
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _vyr_test_pch_apply [[${target}]])")
endfunction()

function(_vyr_test_pch_apply target)
  _vyr_pch_cxx_sources(sources ${target})
  foreach(abs ${sources})
    get_source_file_property(skip ${abs} SKIP_PRECOMPILE_HEADERS)
    if(NOT skip)
      _vyr_pch_use(${target} ${abs} ${VYR_TEST_PCH_FILE})
    endif()
  endforeach()
endfunction()
