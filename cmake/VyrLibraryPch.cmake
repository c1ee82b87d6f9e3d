# The libraries' precompiled header under clang: the standard library's common headers,
# made once per set of compile options (cmake/VyrPch.cmake) and included by every C++
# source of the build's libraries. Parsing those headers was a third of an unoptimised
# back-end batch's compile (Oracle's objects: 83 s to 59 s of processor time). No engine
# header goes in it, so an engine change does not rebuild it.
#
# clang refuses a header made with other options than the compile's, so each library's
# options are read once the whole tree is configured (after the fuzzer's coverage is
# added): vyr_library_pch_apply() at the end of the top folder. A source with options of
# its own (a test program's header, -Og for one file) goes without, and so does a
# library whose options are only known at generation.
option(VYR_LIBRARY_PCH "Precompile the libraries' common standard headers (clang)" ON)
set(VYR_LIBRARY_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib>
  <cstring> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream>
  <string> <string_view> <thread> <unordered_map> <unordered_set> <utility> <vector>)

function(_vyr_library_pch_targets out dir)
  get_directory_property(targets DIRECTORY ${dir} BUILDSYSTEM_TARGETS)
  get_directory_property(subdirs DIRECTORY ${dir} SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _vyr_library_pch_targets(more ${sub})
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(vyr_library_pch_apply)
  if(NOT VYR_LIBRARY_PCH OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  _vyr_library_pch_targets(targets ${PROJECT_SOURCE_DIR})
  # A source's options are its folder's, not its target's: a file that two targets of
  # one folder compile (a library and a build tool, say) goes without.
  foreach(t ${targets})
    get_target_property(srcdir ${t} SOURCE_DIR)
    _vyr_pch_cxx_sources(sources ${t})
    foreach(abs ${sources})
      string(MD5 id "${srcdir}|${abs}")
      get_property(n GLOBAL PROPERTY VYR_PCH_SOURCE_${id})
      if(NOT n)
        set(n 0)
      endif()
      math(EXPR n "${n} + 1")
      set_property(GLOBAL PROPERTY VYR_PCH_SOURCE_${id} ${n})
    endforeach()
  endforeach()
  set(used 0)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$")
      continue()
    endif()
    get_target_property(options ${t} COMPILE_OPTIONS)
    if(NOT options)
      set(options)
    endif()
    if(options MATCHES "\\$<")
      continue()
    endif()
    get_target_property(pic ${t} POSITION_INDEPENDENT_CODE)
    if(pic OR type MATCHES "^(SHARED|MODULE)_LIBRARY$")
      _vyr_pch_base_flags(flags PIC)
    else()
      _vyr_pch_base_flags(flags NONE)
    endif()
    list(APPEND flags ${options} ${CMAKE_CXX${CMAKE_CXX_STANDARD}_STANDARD_COMPILE_OPTION})
    set(pch_file)
    get_target_property(srcdir ${t} SOURCE_DIR)
    _vyr_pch_cxx_sources(sources ${t})
    foreach(abs ${sources})
      get_source_file_property(skip ${abs} TARGET_DIRECTORY ${t} SKIP_PRECOMPILE_HEADERS)
      get_source_file_property(own ${abs} TARGET_DIRECTORY ${t} COMPILE_OPTIONS)
      string(MD5 id "${srcdir}|${abs}")
      get_property(n GLOBAL PROPERTY VYR_PCH_SOURCE_${id})
      if(skip OR own OR n GREATER 1)
        continue()
      endif()
      if(NOT pch_file)
        _vyr_pch_make(pch_file pch_target lib-pch "${flags}" ${VYR_LIBRARY_PCH_HEADERS})
        add_dependencies(${t} ${pch_target})
      endif()
      _vyr_pch_use(${t} ${abs} ${pch_file})
      math(EXPR used "${used} + 1")
    endforeach()
  endforeach()
  message(STATUS "Libraries' precompiled header: ${used} sources")
endfunction()
