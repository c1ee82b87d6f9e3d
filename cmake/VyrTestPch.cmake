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

option(VYR_TEST_PCH "Precompile the test programs' common headers" ON)

# clang's header records the paths it was made from and in (its header, its folder, the
# command's include folders): made in the build directory, it would differ in every
# clone, and the compiler cache, which hashes it with each compile that uses it, would
# miss every test compile of a fresh clone. So under clang it is made outside the tree,
# in the machine's build cache, in a folder named by the compiler and the options, from
# system headers only, without its timestamp (-fno-pch-timestamp): the same bytes from
# every clone. With no build cache it is made in the build directory.
if(VYR_TEST_PCH AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  get_target_property(gtest_defs GTest::gtest INTERFACE_COMPILE_DEFINITIONS)
  get_target_property(gtest_options GTest::gtest INTERFACE_COMPILE_OPTIONS)
  get_target_property(gtest_dirs GTest::gtest INTERFACE_INCLUDE_DIRECTORIES)
  get_directory_property(dir_options COMPILE_OPTIONS)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}}")
  list(APPEND flags ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  if(CMAKE_CXX_VISIBILITY_PRESET)
    list(APPEND flags ${CMAKE_CXX_COMPILE_OPTIONS_VISIBILITY}${CMAKE_CXX_VISIBILITY_PRESET})
  endif()
  if(CMAKE_VISIBILITY_INLINES_HIDDEN)
    list(APPEND flags ${CMAKE_CXX_COMPILE_OPTIONS_VISIBILITY_INLINES_HIDDEN})
  endif()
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

  set(text "// The test programs' precompiled header (cmake/VyrTestPch.cmake).\n")
  foreach(h ${VYR_TEST_PCH_HEADERS})
    string(APPEND text "#include ${h}\n")
  endforeach()
  # The header records its diagnostics' options too, colours included, which ccache
  # always turns on: on here as well, its bytes are the same with ccache or without.
  set(pch_options -x c++-header -Xclang -fno-pch-timestamp -fcolor-diagnostics)
  string(SHA256 key "${CMAKE_CXX_COMPILER}\n${CMAKE_CXX_COMPILER_VERSION}\n${flags}\n${pch_options}\n${text}")
  string(SUBSTRING ${key} 0 16 key)
  if(VYR_BUILD_CACHE)
    set(pch_dir ${VYR_BUILD_CACHE}/test-pch/${key})
  else()
    set(pch_dir ${CMAKE_BINARY_DIR}/test-pch)
  endif()
  set(pch_header ${pch_dir}/vyr_test_pch.hxx)
  set(VYR_TEST_PCH_FILE ${pch_header}.pch)
  file(CONFIGURE OUTPUT ${pch_header} CONTENT "${text}")
  # Made where it lies, so that the folder it records is the same from every clone; the
  # header's dependencies go to the build directory, each clone's own. Several clones
  # share the file: each writes its own copy and renames it into place, so a compile of
  # another clone never reads a half-written header (the compiler cache removes an
  # output before it copies a hit into it). The file's name is not in its bytes.
  string(SHA256 clone_key "${CMAKE_BINARY_DIR}")
  string(SUBSTRING ${clone_key} 0 12 clone_key)
  set(pch_partial ${VYR_TEST_PCH_FILE}.${clone_key}.partial)
  add_custom_command(OUTPUT ${VYR_TEST_PCH_FILE}
    COMMAND ${CMAKE_CXX_COMPILER_LAUNCHER} ${CMAKE_CXX_COMPILER} ${flags} ${pch_options}
            -MD -MT ${VYR_TEST_PCH_FILE}
            -MF ${CMAKE_BINARY_DIR}/CMakeFiles/vyr_test_pch.d
            -c ${pch_header} -o ${pch_partial}
    COMMAND ${CMAKE_COMMAND} -E rename ${pch_partial} ${VYR_TEST_PCH_FILE}
    DEPFILE ${CMAKE_BINARY_DIR}/CMakeFiles/vyr_test_pch.d
    DEPENDS ${pch_header}
    WORKING_DIRECTORY ${pch_dir}
    COMMENT "Precompiling the test programs' header" VERBATIM)
  add_custom_target(vyr_test_pch DEPENDS ${VYR_TEST_PCH_FILE})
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
  # Source by source, once the folder is read (after vyr_unity's batches).
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _vyr_test_pch_apply [[${target}]])")
endfunction()

function(_vyr_test_pch_apply target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(srcdir ${target} SOURCE_DIR)
  foreach(s ${sources})
    if(NOT s MATCHES "\\.(cpp|cc|cxx)$" OR s MATCHES "\\$<")
      continue()
    endif()
    get_filename_component(abs ${s} ABSOLUTE BASE_DIR ${srcdir})
    get_source_file_property(skip ${abs} SKIP_PRECOMPILE_HEADERS)
    if(NOT skip)
      set_property(SOURCE ${abs} APPEND PROPERTY COMPILE_OPTIONS -include-pch ${VYR_TEST_PCH_FILE})
      set_property(SOURCE ${abs} APPEND PROPERTY OBJECT_DEPENDS ${VYR_TEST_PCH_FILE})
    endif()
  endforeach()
endfunction()
