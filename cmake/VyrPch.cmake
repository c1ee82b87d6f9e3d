# Precompiled headers of system headers under clang, shared by the test programs
# (VyrTestPch.cmake) and the libraries (VyrLibraryPch.cmake).
#
# clang's header records the paths it was made from and in (its header, its folder, the
# command's include folders): made in the build directory, it would differ in every
# clone, and the compiler cache, which hashes it with each compile that uses it, would
# miss every compile of a fresh clone that uses it. So it is made outside the tree, in
# the machine's build cache, in a folder named by the compiler and the options, from
# system headers only, without its timestamp (-fno-pch-timestamp): the same bytes from
# every clone. With no build cache it is made in the build directory.

# _vyr_pch_base_flags(out pic): the options CMake gives every C++ compile of this build
# (the build type's, position-independent code, visibility, the top folder's options);
# pic is PIC (a library's objects) or PIE (a program's).
function(_vyr_pch_base_flags out pic)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}}")
  list(APPEND flags ${CMAKE_CXX_COMPILE_OPTIONS_${pic}})
  if(CMAKE_CXX_VISIBILITY_PRESET)
    list(APPEND flags ${CMAKE_CXX_COMPILE_OPTIONS_VISIBILITY}${CMAKE_CXX_VISIBILITY_PRESET})
  endif()
  if(CMAKE_VISIBILITY_INLINES_HIDDEN)
    list(APPEND flags ${CMAKE_CXX_COMPILE_OPTIONS_VISIBILITY_INLINES_HIDDEN})
  endif()
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

# _vyr_pch_make(out target name flags [CODE code] [TEXT file] headers...): the
# precompiled header of these headers made with these options (the compile's own, in its
# order, the language standard last); out names the .pch file, target the custom target
# that makes it. One command per header set and options: a second call with the same
# ones returns the same. With CODE, the header's own functions are compiled once, into
# the static library that code names, which every target that includes the header must
# link: its compiles then leave them out (clang's -fpch-codegen). TEXT: a file of the
# tree whose text follows the includes (its text, not an include of it: the header's
# bytes stay the same in every clone).
function(_vyr_pch_make out target name flags)
  cmake_parse_arguments(P "" "CODE;TEXT" "" ${ARGN})
  set(text "// A precompiled header of system headers (cmake/VyrPch.cmake).\n")
  foreach(h ${P_UNPARSED_ARGUMENTS})
    string(APPEND text "#include ${h}\n")
  endforeach()
  if(P_TEXT)
    file(READ ${P_TEXT} more)
    string(APPEND text "${more}")
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${P_TEXT})
  endif()
  # The header records its diagnostics' options too, colours included, which ccache
  # always turns on: on here as well, its bytes are the same with ccache or without.
  # The templates its headers use are instantiated in it, once, not in every compile
  # that includes it.
  set(pch_options -x c++-header -Xclang -fno-pch-timestamp -fcolor-diagnostics
      -Xclang -fpch-instantiate-templates)
  if(P_CODE)
    # At -O0, code generation is most of a test batch's compile, and each batch made its
    # own copy of every standard and GoogleTest function it called.
    list(APPEND pch_options -fpch-codegen)
  endif()
  string(SHA256 key "${CMAKE_CXX_COMPILER}\n${CMAKE_CXX_COMPILER_VERSION}\n${flags}\n${pch_options}\n${text}")
  string(SUBSTRING ${key} 0 16 key)
  if(VYR_BUILD_CACHE)
    set(pch_dir ${VYR_BUILD_CACHE}/${name}/${key})
  else()
    set(pch_dir ${CMAKE_BINARY_DIR}/${name}/${key})
  endif()
  set(pch_header ${pch_dir}/${name}.hxx)
  set(pch_file ${pch_header}.pch)
  set(${out} ${pch_file} PARENT_SCOPE)
  set(${target} vyr_pch_${key} PARENT_SCOPE)
  if(P_CODE)
    set(${P_CODE} vyr_pch_${key}_code PARENT_SCOPE)
  endif()
  get_property(made GLOBAL PROPERTY VYR_PCH_MADE)
  if(key IN_LIST made)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY VYR_PCH_MADE ${key})
  file(CONFIGURE OUTPUT ${pch_header} CONTENT "${text}")
  # Made where it lies, so that the folder it records is the same from every clone; the
  # header's dependencies go to the build directory, each clone's own. Several clones
  # share the file: each writes its own copy and renames it into place, so a compile of
  # another clone never reads a half-written header (the compiler cache removes an
  # output before it copies a hit into it). The file's name is not in its bytes.
  string(SHA256 clone_key "${CMAKE_BINARY_DIR}")
  string(SUBSTRING ${clone_key} 0 12 clone_key)
  set(pch_partial ${pch_file}.${clone_key}.partial)
  set(depfile ${CMAKE_BINARY_DIR}/CMakeFiles/vyr_pch_${key}.d)
  add_custom_command(OUTPUT ${pch_file}
    COMMAND ${CMAKE_CXX_COMPILER_LAUNCHER} ${CMAKE_CXX_COMPILER} ${flags} ${pch_options}
            -MD -MT ${pch_file} -MF ${depfile}
            -c ${pch_header} -o ${pch_partial}
    COMMAND ${CMAKE_COMMAND} -E rename ${pch_partial} ${pch_file}
    DEPFILE ${depfile}
    DEPENDS ${pch_header}
    WORKING_DIRECTORY ${pch_dir}
    COMMENT "Precompiling ${name} (${key})" VERBATIM)
  add_custom_target(vyr_pch_${key} DEPENDS ${pch_file})
  if(P_CODE)
    # Compiled from the header itself, with the same options; kept beside it by the
    # header's bytes (the compiler cache does not take a .pch as a source), so a fresh
    # clone copies it. Its functions are weak definitions: a program's own copy, made by
    # a compile without the header, stays good. It holds every inline function of the
    # headers, those no program calls too, and some of GoogleTest's call functions its
    # library lacks (its C++20 char8_t printers): each function has a section of its
    # own, and a program that links it drops the sections it does not use
    # (--gc-sections), so only a call that is made must be found.
    set(code_obj ${CMAKE_BINARY_DIR}/CMakeFiles/vyr_pch_${key}_code.o)
    set(code_cache)
    if(VYR_BUILD_CACHE)
      set(code_cache ${pch_dir})
    endif()
    add_custom_command(OUTPUT ${code_obj}
      COMMAND ${CMAKE_COMMAND} -DOUTPUT=${code_obj} -DKEY_FILES=${pch_file}
              "-DKEY_TEXT=${CMAKE_CXX_COMPILER} ${CMAKE_CXX_COMPILER_VERSION} ${flags} -ffunction-sections" -DCACHE_DIR=${code_cache}
              "-DCOMMAND=${CMAKE_CXX_COMPILER};${flags};-ffunction-sections;-c;${pch_file};-o;-"
              -P ${PROJECT_SOURCE_DIR}/cmake/vyr_cached_output.cmake
      DEPENDS ${pch_file} ${PROJECT_SOURCE_DIR}/cmake/vyr_cached_output.cmake
      COMMENT "Compiling the functions of ${name} (${key})" VERBATIM)
    set_source_files_properties(${code_obj} PROPERTIES EXTERNAL_OBJECT ON GENERATED ON)
    add_library(vyr_pch_${key}_code STATIC ${code_obj})
    set_target_properties(vyr_pch_${key}_code PROPERTIES LINKER_LANGUAGE CXX)
    add_dependencies(vyr_pch_${key}_code vyr_pch_${key})
  endif()
endfunction()

# _vyr_pch_cxx_sources(out target): the target's C++ sources as absolute paths, those a
# generator expression names left out: the sources a precompiled header can go into.
function(_vyr_pch_cxx_sources out target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(srcdir ${target} SOURCE_DIR)
  set(found)
  foreach(s ${sources})
    if(s MATCHES "\\.(cpp|cc|cxx)$" AND NOT s MATCHES "\\$<")
      get_filename_component(abs ${s} ABSOLUTE BASE_DIR ${srcdir})
      list(APPEND found ${abs})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# _vyr_pch_use(target source pch): the target's compile of the source includes the
# precompiled header, and is made again when the header is.
function(_vyr_pch_use target source pch)
  set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -include-pch ${pch})
  set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS ${pch})
endfunction()
