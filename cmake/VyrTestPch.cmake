# The test programs' precompiled header: GoogleTest and the standard library, compiled
# once (vyr_test_pch) and reused by every test program. Only headers from outside the
# tree: a change to the engine's headers must not rebuild it and with it every test.
#
# A precompiled header is only used with the options it was made with (GCC falls back
# to the plain headers otherwise, warning under -Winvalid-pch): the target is compiled
# as the test programs are, position-independent executable code, -O0 when instrumented.
set(VYR_TEST_PCH_HEADERS
  <gtest/gtest.h>
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib>
  <cstring> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream>
  <string> <string_view> <thread> <unordered_map> <unordered_set> <utility> <vector>)

# Not with clang: its header records the build directory's absolute paths, so the
# compiler cache would miss every test compile in another clone; clang parses the same
# headers in a few seconds a batch, and still compiles a test batch in half GCC's time.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(vyr_test_pch_default OFF)
else()
  set(vyr_test_pch_default ON)
endif()
option(VYR_TEST_PCH "Precompile the test programs' common headers" ${vyr_test_pch_default})

if(VYR_TEST_PCH)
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
  if(VYR_TEST_PCH)
    target_precompile_headers(${target} REUSE_FROM vyr_test_pch)
  endif()
endfunction()
