# vyr_add_backend(<name>
#   [LIBS <libraries>...]                 the DBMS client libraries the back-end calls
#   [UNSUPPORTED <manifest>]              default: unsupported.list beside the call
#   [SQL_INCLUDE <file name>]             sql/**/*.sql embedded as one generated include
#   [SERVER <server library name>]        the server process linked to this back-end
#   [SERVER_TESTS <sources>...]           end-to-end tests of that server pairing beyond
#                                         the server suite, run by hulvo_host_<server>
#   [TEST_BED <folder> <bed name>]        the DBMS as the shared suites see it: the folder
#                                         holds conformance_bed.cpp (the conformance
#                                         suite's, linked with the objects) and
#                                         server_test_bed.cpp (the server suite's, linked
#                                         with the shared library); the bed name ends the
#                                         server suite's names ("CatalogOn<bed name>")
#   [ST_GEOMETRY_RUNS <families>...]      the server suite's families (fixture names
#                                         without "On<bed>") run a second time with their
#                                         layers in ST_Geometry storage, as
#                                         "<family>StGeometryOn<bed name>"
#   [COMMON_EXPORTS <groups>...]          the exports written once in these folders of
#                                         common/exports are this back-end's too (it
#                                         defines none of them)
#   [MODEL_BED]                           that bed answers from a model of the DBMS
#                                         (vyr/testing/sql_model.h): it compiles optimised
#   [TEST_SUPPORT <sources>...]           the tests' shared helpers: <name>_testing
#   [TEST_SUPPORT_LIBS <libraries>...]
#   [TEST_DEFINITIONS <defs>...]
#   [LIBRARY_TESTS <sources>...]          programs that see only the shared library
#   [TEST_LIBS <libraries>...]            linked into every test program of the back-end
#                                         (a scripted client driver, say)
#   [LABELS <labels>...]                  labels of the library and server tests
#   [LABEL_UNIT_TESTS]                    the labels go on the tests/<folder> programs too
#   [BASE <folder>])                      an override build: the back-end of <folder>
#                                         with the call's folder over it (below)
#
# The back-end's src/ is its only include path: an include names its subsystem folder.
# <dbms>/layers.list (if there) orders those folders from the lowest up; the test
# backend_layers_<name> fails on a circle of folders or an include of a folder above.
#
# An override build (BASE <folder>) is one back-end made of two folders: the base
# (<folder>, a back-end's folder that builds on its own too) and the override (the call's
# folder). A file of the override's src/ or sql/ takes the place of the base's file at the
# same relative path, or adds to them when the base has none there:
#   compiled      every base src/**/*.cpp the override has no file for, and every
#                 override src/**/*.cpp;
#   include path  the override's src/, then the base's: a header the override replaces
#                 is the one every file sees (an include names its folder, so the
#                 including file's own folder never answers it);
#   embedded SQL  sql/**/*.sql by the same rule;
#   layers.list, unsupported.list, export_folder_moves.list
#                 the override's own where it has one, else the base's: each is read
#                 whole, never merged (an override that defines an export the base's
#                 manifest lists brings its own manifest);
#   checks        backend_layers_<name>, backend_export_folders_<name> and
#                 backend_dbs_functions_<name> read the merged files, the override's in
#                 place of those they replace;
#   tests         the call's folder's tests/ (a TEST_BED or TEST_SUPPORT path is the
#                 call folder's too).
# vyr_backend_source_set decides all of it, for the build and for the fixture test of
# cmake/tests/override_fixture (vyr_add_override_build_tests).
#
# One back-end from its folder (src/<subsystem>/, sql/<subsystem>/, tests/<subsystem>/):
#   <name>_objs   static PIC library of src/**/*.cpp, the embedded SQL and the generated
#                 "not available" definitions of the manifest's exports;
#   lib<name>.so  the shared library: all of <name>_objs and of vyr_common, exporting the
#                 interface of platform/types/backend_exports.list;
#   backend_exports_<name>  the test that compares its dynamic symbols with the list;
#   the server pairing (hulvo_add_build) with its tests, and one test program per test
#   folder (vyr_add_test_tree);
#   with a test bed: <name>_conformance_tests, the back-end conformance suite, and
#   <server>_tests, the server suite (hulvo/tests/e2e/*_e2e.cpp) on that server pairing;
#   a case that needs an export the manifest lists is skipped.
set(VYR_EXPORT_LIST ${CMAKE_CURRENT_LIST_DIR}/../platform/types/backend_exports.list)
cmake_path(NORMAL_PATH VYR_EXPORT_LIST)
set(VYR_EXPORTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/backend_exports.cmake)
set(VYR_EMBED_SQL_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_sql.cmake)
# The server suite: the server's end-to-end cases, written once for every back-end.
set(VYR_SERVER_SUITE_DIR ${CMAKE_CURRENT_LIST_DIR}/../hulvo/tests)
cmake_path(NORMAL_PATH VYR_SERVER_SUITE_DIR)
set(VYR_LAYERS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/backend_layers.cmake)
set(VYR_OVERLAY_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/backend_overlay.cmake)
include(${VYR_OVERLAY_SCRIPT})
# The layers seen at link level: a function declared in a folder and defined in one above
# it lets the lower folder call upward past the include check (backend_upward_calls.cpp).
if(VYR_TESTS AND NOT TARGET vyr_upward_calls)
  add_executable(vyr_upward_calls ${CMAKE_CURRENT_LIST_DIR}/backend_upward_calls.cpp)
endif()
# vyr_add_upward_calls_test(<test name> <src folder> <layers file> [<export list>
#                           [<header folder>]]): the header folder's <folder>/ belong to the
# folders of src/ too (cli/common's include/vyr/cli).
function(vyr_add_upward_calls_test test src layers)
  # (ARGV<n> past ARGC may hold a caller's argument: read only those given.)
  set(exports ${VYR_EXPORT_LIST})
  set(headers)
  if(ARGC GREATER 3)
    set(exports ${ARGV3})
  endif()
  if(ARGC GREATER 4)
    set(headers ${ARGV4})
  endif()
  add_test(NAME ${test} COMMAND vyr_upward_calls ${src} ${layers} ${exports} ${headers})
  set_tests_properties(${test} PROPERTIES LABELS layers)
endfunction()
# Where the interface is declared.
set(VYR_INTERFACE_HEADER_DIRS ${CMAKE_CURRENT_LIST_DIR}/../platform/types/include
    ${CMAKE_CURRENT_LIST_DIR}/../common/include)

# vyr_backend_source_set(<var> <folder> [BASE <base folder>]): what one back-end is built
# and checked from: <folder> alone, or <folder> as the override of the base (above).
# Sets in the caller:
#   <var>_INCLUDE_DIRS  the src/ folders, the override's first
#   <var>_SOURCES       the src/**/*.cpp files compiled
#   <var>_SQL           the sql/**/*.sql files embedded
#   <var>_SQL_ARGS      the sql/ folders as embed_sql.cmake takes them
#   <var>_CHECK_ARGS    the src/ folders as the check scripts take them
#   <var>_LAYERS_FILE   the layers file, empty where there is none
#   <var>_MOVES         the export folder moves list, empty where there is none
#   <var>_MANIFEST      the manifest of unsupported exports
function(vyr_backend_source_set var dir)
  cmake_parse_arguments(S "" "BASE" "" ${ARGN})
  set(over "")
  set(base ${dir})
  if(S_BASE)
    cmake_path(ABSOLUTE_PATH S_BASE BASE_DIRECTORY ${dir} NORMALIZE)
    string(REGEX REPLACE "/$" "" base "${S_BASE}")
    set(over ${dir})
    if(NOT IS_DIRECTORY ${base}/src)
      message(FATAL_ERROR "BASE ${S_BASE}: no src/ folder of a back-end there")
    endif()
  endif()
  set(over_src "")
  set(over_sql "")
  set(include_dirs ${base}/src)
  set(check_args -DSRC=${base}/src)
  set(sql_args -DDIR=${base}/sql)
  if(over)
    set(over_src ${over}/src)
    set(over_sql ${over}/sql)
    if(IS_DIRECTORY ${over_src})
      list(PREPEND include_dirs ${over_src})
      list(APPEND check_args -DOVERRIDE_SRC=${over_src})
    endif()
    list(APPEND sql_args -DOVERRIDE_DIR=${over_sql})
  endif()
  vyr_overlay_files(cpp "${base}/src" "${over_src}" "*.cpp")
  vyr_overlay_paths(cpp ${cpp})
  vyr_overlay_files(sql "${base}/sql" "${over_sql}" "*.sql")
  vyr_overlay_paths(sql ${sql})
  # One file each: the override's where it has one.
  foreach(f layers:layers.list moves:export_folder_moves.list manifest:unsupported.list)
    string(REPLACE ":" ";" f ${f})
    list(GET f 0 key)
    list(GET f 1 file)
    set(${key} "")
    if(over AND EXISTS ${over}/${file})
      set(${key} ${over}/${file})
    elseif(EXISTS ${base}/${file})
      set(${key} ${base}/${file})
    endif()
  endforeach()
  if(manifest STREQUAL "")
    set(manifest ${base}/unsupported.list)
  endif()
  set(${var}_INCLUDE_DIRS ${include_dirs} PARENT_SCOPE)
  set(${var}_SOURCES ${cpp} PARENT_SCOPE)
  set(${var}_SQL ${sql} PARENT_SCOPE)
  set(${var}_SQL_ARGS ${sql_args} PARENT_SCOPE)
  set(${var}_CHECK_ARGS ${check_args} PARENT_SCOPE)
  set(${var}_LAYERS_FILE ${layers} PARENT_SCOPE)
  set(${var}_MOVES ${moves} PARENT_SCOPE)
  set(${var}_MANIFEST ${manifest} PARENT_SCOPE)
endfunction()

# vyr_embed_sql(<target> <var> <file name>): the source set's SQL as one include of
# <target>'s, generated into the build folder (which goes on the target's include path).
function(vyr_embed_sql target var file_name)
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/generated)
  set(inc ${gen}/${file_name})
  add_custom_command(OUTPUT ${inc}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${gen}
    COMMAND ${CMAKE_COMMAND} -DOUT=${inc} ${${var}_SQL_ARGS} -P ${VYR_EMBED_SQL_SCRIPT}
    DEPENDS ${${var}_SQL} ${VYR_EMBED_SQL_SCRIPT} ${VYR_OVERLAY_SCRIPT}
    COMMENT "Embedding the function bodies of ${target}" VERBATIM)
  target_sources(${target} PRIVATE ${inc})
  target_include_directories(${target} PRIVATE ${gen})
endfunction()

# vyr_backend_source_checks(<name> <var> <export list>): the tests that read the source
# set's files: backend_layers_<name>, backend_export_folders_<name> and
# backend_dbs_functions_<name>.
function(vyr_backend_source_checks name var list)
  set(layers_arg)
  if(${var}_LAYERS_FILE)
    set(layers_arg -DLAYERS_FILE=${${var}_LAYERS_FILE})
  endif()
  add_test(NAME backend_layers_${name}
           COMMAND ${CMAKE_COMMAND} ${${var}_CHECK_ARGS} ${layers_arg} -P ${VYR_LAYERS_SCRIPT})
  set_tests_properties(backend_layers_${name} PROPERTIES LABELS layers)

  # Each export defined in the folder the list names for it (or on the back-end's list of
  # moves still to make).
  set(moves_arg)
  if(${var}_MOVES)
    set(moves_arg -DMOVES=${${var}_MOVES})
  endif()
  add_test(NAME backend_export_folders_${name}
           COMMAND ${CMAKE_COMMAND} -DMODE=check_folders -DLIST=${list} ${${var}_CHECK_ARGS} ${moves_arg}
                   -P ${VYR_EXPORTS_SCRIPT})
  set_tests_properties(backend_export_folders_${name} PROPERTIES LABELS exports)

  # No DBS_ function but the listed exports: the store's methods hold the shared-state
  # SQL, as the manager's calls reach them.
  add_test(NAME backend_dbs_functions_${name}
           COMMAND ${CMAKE_COMMAND} -DMODE=check_dbs_functions -DLIST=${list} ${${var}_CHECK_ARGS}
                   -P ${VYR_EXPORTS_SCRIPT})
  set_tests_properties(backend_dbs_functions_${name} PROPERTIES LABELS exports)
endfunction()

function(vyr_add_backend name)
  cmake_parse_arguments(B "MODEL_BED;LABEL_UNIT_TESTS" "UNSUPPORTED;SQL_INCLUDE;SERVER;BASE"
    "COMMON_EXPORTS;LIBS;SERVER_TESTS;TEST_BED;ST_GEOMETRY_RUNS;TEST_SUPPORT;TEST_SUPPORT_LIBS;TEST_DEFINITIONS;LIBRARY_TESTS;TEST_LIBS;LABELS"
    ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/generated)
  set(base_arg)
  if(B_BASE)
    set(base_arg BASE ${B_BASE})
  endif()
  vyr_backend_source_set(set ${dir} ${base_arg})
  if(NOT B_UNSUPPORTED)
    set(B_UNSUPPORTED ${set_MANIFEST})
  endif()
  set(sources ${set_SOURCES})

  # The exports the back-end leaves unsupported, each answering its "not available" code.
  file(GLOB_RECURSE interface_headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/types/include/*.h
       ${CMAKE_SOURCE_DIR}/common/include/*.h)
  set(unsupported_cpp ${gen}/${name}_unsupported.cpp)
  add_custom_command(OUTPUT ${unsupported_cpp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${gen}
    COMMAND ${CMAKE_COMMAND} -DMODE=generate -DLIST=${VYR_EXPORT_LIST} -DMANIFEST=${B_UNSUPPORTED}
            -DOUT=${unsupported_cpp} "-DHEADER_DIRS=${VYR_INTERFACE_HEADER_DIRS}"
            -P ${VYR_EXPORTS_SCRIPT}
    DEPENDS ${VYR_EXPORT_LIST} ${B_UNSUPPORTED} ${VYR_EXPORTS_SCRIPT} ${interface_headers}
    COMMENT "Writing the unsupported exports of ${name}" VERBATIM)

  # The objects are built once, as a static library: the shared library takes all of it
  # and exports the back-end interface; a test links it directly, taking what it uses.
  add_library(${name}_objs STATIC ${sources} ${unsupported_cpp})
  foreach(group IN LISTS B_COMMON_EXPORTS)
    target_sources(${name}_objs PRIVATE $<TARGET_OBJECTS:vyr_common_exports_${group}>)
  endforeach()
  vyr_unity(${name}_objs)
  # (The back-end's own code, not what the tests run byte by byte.)
  vyr_unoptimised(${name}_objs)
  set_target_properties(${name}_objs PROPERTIES POSITION_INDEPENDENT_CODE ON)
  # Only src/ itself (an override's first): an include names its subsystem folder
  # ("stream/pg_stream_insert.h").
  target_include_directories(${name}_objs PUBLIC ${set_INCLUDE_DIRS})
  target_link_libraries(${name}_objs PUBLIC vyr_common vyrcore ${B_LIBS})
  foreach(dep vyrshape vyrproj)
    if(TARGET ${dep})
      target_link_libraries(${name}_objs PUBLIC ${dep})
    endif()
  endforeach()

  # Bodies of the installed functions: one file per function, embedded as one include.
  if(set_SQL AND B_SQL_INCLUDE)
    vyr_embed_sql(${name}_objs set ${B_SQL_INCLUDE})
  endif()

  set(anchor ${gen}/${name}_library.cpp)
  file(CONFIGURE OUTPUT ${anchor} CONTENT "// The shared library's code is all in ${name}_objs.\n")
  add_library(${name} SHARED ${anchor})
  target_link_libraries(${name} PRIVATE ${name}_objs)
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  # Every back-end exports the common library's interface too (message catalogue, child
  # processes, temporary files, code pages, the set-up driver), not only what it calls.
  target_link_options(${name} PRIVATE -Wl,--whole-archive $<TARGET_FILE:${name}_objs>
                      $<TARGET_FILE:vyr_common> -Wl,--no-whole-archive)
  add_dependencies(${name} vyr_common ${name}_objs)
  set_property(GLOBAL APPEND PROPERTY VYR_BACKENDS ${name})
  set_property(GLOBAL APPEND PROPERTY VYR_BACKEND_SOURCE_DIRS ${set_INCLUDE_DIRS})
  # (An override build's own files: what it shares with its base is the base's.)
  set_property(GLOBAL APPEND PROPERTY VYR_BACKEND_TREES ${name}=${dir}/src)

  # The server linked to this back-end: its link fails on a call the back-end lacks.
  set(server_arg)
  if(B_SERVER AND COMMAND hulvo_add_build)
    hulvo_add_build(${B_SERVER} ${name})
    target_link_options(${B_SERVER} PRIVATE -Wl,--no-undefined)
    set(server_arg -DSERVER=$<TARGET_FILE:${B_SERVER}>)
  endif()

  if(NOT VYR_TESTS)
    return()
  endif()
  add_test(NAME backend_exports_${name}
           COMMAND ${CMAKE_COMMAND} -DMODE=check_library -DLIST=${VYR_EXPORT_LIST}
                   -DLIBRARY=$<TARGET_FILE:${name}> ${server_arg} -DOBJECTS=$<TARGET_FILE:${name}_objs>
                   -P ${VYR_EXPORTS_SCRIPT})
  set_tests_properties(backend_exports_${name} PROPERTIES LABELS exports)

  vyr_backend_source_checks(${name} set ${VYR_EXPORT_LIST})
  # (An override build's own files are checked with its base's: the base's test reads the base.)
  if(set_LAYERS_FILE AND NOT B_BASE)
    vyr_add_upward_calls_test(backend_upward_calls_${name} ${dir}/src ${set_LAYERS_FILE})
  endif()

  set(test_libs ${name}_objs)
  if(B_TEST_SUPPORT)
    add_library(${name}_testing STATIC ${B_TEST_SUPPORT})
    target_include_directories(${name}_testing PUBLIC ${dir}/tests)
    target_link_libraries(${name}_testing PUBLIC ${name}_objs ${B_TEST_SUPPORT_LIBS} GTest::gtest)
    set(test_libs ${name}_testing)
  endif()
  set(defs)
  if(B_TEST_DEFINITIONS)
    set(defs DEFINITIONS ${B_TEST_DEFINITIONS})
  endif()
  set(unit_labels)
  if(B_LABEL_UNIT_TESTS AND B_LABELS)
    set(unit_labels LABELS ${B_LABELS})
  endif()
  vyr_add_test_tree(${name} LIBS ${name}_objs ${B_TEST_LIBS} PG_LIBS ${test_libs} ${defs} ${unit_labels})

  if(B_LIBRARY_TESTS)
    vyr_add_test(${name}_library_tests SOURCES ${B_LIBRARY_TESTS}
                 LIBS $<TARGET_LINKER_FILE:${name}> vyr_types ${B_TEST_LIBS} LABELS ${B_LABELS})
    add_dependencies(${name}_library_tests ${name})
  endif()

  # The shared suites over the back-end's test bed.
  set(server_suite)
  if(B_TEST_BED)
    list(GET B_TEST_BED 0 bed_dir)
    list(GET B_TEST_BED 1 bed_name)
    cmake_path(ABSOLUTE_PATH bed_dir BASE_DIRECTORY ${dir})
    set(instantiation ${gen}/${name}_conformance.cpp)
    file(CONFIGURE OUTPUT ${instantiation} CONTENT
"// The back-end conformance suite on ${name}.
#include \"vyr/testing/backend_conformance.h\"

using vyr::testing::BackendConformance;

INSTANTIATE_TEST_SUITE_P(${bed_name}, BackendConformance, ::testing::Values(&vyr::testing::make_backend_under_test),
                         [](const auto&) { return std::string(\"${name}\"); });
")
    vyr_add_test(${name}_conformance_tests SOURCES ${instantiation} ${bed_dir}/conformance_bed.cpp
                 LIBS ${test_libs} ${B_TEST_LIBS} LABELS ${B_LABELS})
    target_include_directories(${name}_conformance_tests PRIVATE ${dir}/tests)
    if(B_TEST_DEFINITIONS)
      target_compile_definitions(${name}_conformance_tests PRIVATE ${B_TEST_DEFINITIONS})
    endif()
    target_compile_definitions(${name}_conformance_tests PRIVATE
      VYR_BACKEND_MANIFEST="$<PATH:RELATIVE_PATH,${B_UNSUPPORTED},$<TARGET_FILE_DIR:${name}_conformance_tests>>")
    # The suite's objects are the same in every back-end's program (vyr_server_suite);
    # the program names its bed and its paths in a file of its own.
    _vyr_server_suite_objects()
    if(B_SERVER AND TARGET ${B_SERVER})
      set(suite_names ${gen}/${B_SERVER}_suite_names.cpp)
      string(JOIN " " st_runs ${B_ST_GEOMETRY_RUNS})
      file(GENERATE OUTPUT ${suite_names} CONTENT
"// What the server suite's objects read of ${B_SERVER}_tests: its bed and its paths.
extern const char vyr_server_suite_bed[] = \"${bed_name}\";
extern const char vyr_server_suite_st_geometry_runs[] = \"${st_runs}\";
extern const char vyr_server_suite_host[] =
    \"$<PATH:RELATIVE_PATH,$<TARGET_FILE:hulvo_host_${B_SERVER}>,$<TARGET_FILE_DIR:${B_SERVER}_tests>>\";
extern const char vyr_server_suite_export_list[] =
    \"$<PATH:RELATIVE_PATH,${VYR_EXPORT_LIST},$<TARGET_FILE_DIR:${B_SERVER}_tests>>\";
extern const char vyr_server_suite_plugin_dir[] =
    \"$<PATH:RELATIVE_PATH,$<TARGET_FILE_DIR:rowmaker>,$<TARGET_FILE_DIR:${B_SERVER}_tests>>\";
")
      set(server_suite $<TARGET_OBJECTS:vyr_server_suite> ${suite_names} ${bed_dir}/server_test_bed.cpp)
      if(B_MODEL_BED AND VYR_SANITIZE)
        # The bed answers each statement from its model of the DBMS, through regular
        # expressions over the text: at the test programs' -O0 the standard library's
        # regex code was most of the program's time (a suite three times as long). The
        # bed compiles alone at -Og, as the libraries do, still instrumented; it comes
        # before the program's batches, so the linker keeps its copy of that code. (The
        # tests' precompiled header is an -O0 one.)
        set_source_files_properties(${bed_dir}/server_test_bed.cpp PROPERTIES COMPILE_OPTIONS -Og
                                    VYR_UNITY_SKIP ON SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endif()
  endif()

  if((B_SERVER_TESTS OR server_suite) AND TARGET ${B_SERVER})
    # The test plays the listener through the back-end's exports: the library file alone.
    vyr_add_test(${B_SERVER}_tests SOURCES ${server_suite} ${B_SERVER_TESTS}
                 LIBS ${B_SERVER} $<TARGET_LINKER_FILE:${name}> vyrclient vyrchan vyrcore vyr_types
                      ${B_LIBS} ${B_TEST_LIBS} Threads::Threads
                 LABELS ${B_LABELS})
    # The suite's objects call GEOS (the main road's box answers).
    if(server_suite)
      target_link_libraries(${B_SERVER}_tests PRIVATE PkgConfig::VYR_SUITE_GEOS)
    endif()
    # tools/hulvo_host makes the host of every server build.
    add_dependencies(${B_SERVER}_tests ${name} hulvo_host_${B_SERVER})
    # The plug-in libraries the plug-in stream cases install into a server's home.
    if(TARGET rowmaker)
      add_dependencies(${B_SERVER}_tests rowmaker rowmaker_incomplete)
      target_compile_definitions(${B_SERVER}_tests PRIVATE
        VYR_TEST_PLUGIN_DIR="$<PATH:RELATIVE_PATH,$<TARGET_FILE_DIR:rowmaker>,$<TARGET_FILE_DIR:${B_SERVER}_tests>>")
    endif()
    target_compile_definitions(${B_SERVER}_tests PRIVATE
      HULVO_HOST="$<PATH:RELATIVE_PATH,$<TARGET_FILE:hulvo_host_${B_SERVER}>,$<TARGET_FILE_DIR:${B_SERVER}_tests>>")
    # The server's test harness and fake back-end sit in hulvo/tests, the suite below it.
    vyr_source_folders(test_dirs ${VYR_SERVER_SUITE_DIR})
    list(APPEND test_dirs ${dir}/tests)
    foreach(src ${B_SERVER_TESTS})
      get_filename_component(d ${src} DIRECTORY)
      vyr_source_folders(below ${d})
      list(APPEND test_dirs ${below})
    endforeach()
    target_include_directories(${B_SERVER}_tests PRIVATE ${test_dirs})
    if(B_TEST_BED)
      target_compile_definitions(${B_SERVER}_tests PRIVATE VYR_TEST_BED=${bed_name}
        VYR_BACKEND_MANIFEST="$<PATH:RELATIVE_PATH,${B_UNSUPPORTED},$<TARGET_FILE_DIR:${B_SERVER}_tests>>"
        VYR_EXPORT_LIST="$<PATH:RELATIVE_PATH,${VYR_EXPORT_LIST},$<TARGET_FILE_DIR:${B_SERVER}_tests>>")
    endif()
  endif()
endfunction()

# vyr_server_suite: the server suite (hulvo/tests/e2e/*_e2e.cpp) compiled once, as the
# test programs are, for the program of every back-end with a test bed: its suites take
# the name of the bed of the program that links them (server_e2e_fixture.h), and its
# paths come from the program. A build per back-end cost about 90 s of compiling each.
function(_vyr_server_suite_objects)
  if(TARGET vyr_server_suite)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${VYR_SERVER_SUITE_DIR}/e2e/*_e2e.cpp)
  add_library(vyr_server_suite OBJECT ${sources})
  # Position-independent executable code, as the programs and their precompiled header.
  set_target_properties(vyr_server_suite PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(vyr_server_suite PRIVATE -fPIE)
  if(VYR_SANITIZE)
    target_compile_options(vyr_server_suite PRIVATE -O0)
  endif()
  vyr_unity(vyr_server_suite)
  vyr_test_pch(vyr_server_suite)
  vyr_source_folders(test_dirs ${VYR_SERVER_SUITE_DIR})
  target_include_directories(vyr_server_suite PRIVATE ${test_dirs} ${PROJECT_SOURCE_DIR}/tests/support
                             ${PROJECT_SOURCE_DIR}/common/testing/include
                             ${PROJECT_SOURCE_DIR}/hulvo/include)
  # The main road holds its box queries' answers against GEOS's; every program that
  # links the suite's objects links the library too.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VYR_SUITE_GEOS REQUIRED IMPORTED_TARGET GLOBAL geos)
  target_link_libraries(vyr_server_suite PRIVATE vyrclient vyrchan vyrcore vyr_types GTest::gtest
                        Threads::Threads PkgConfig::VYR_SUITE_GEOS)
  target_compile_definitions(vyr_server_suite PRIVATE VYR_SERVER_SUITE_ONCE VYR_TEST_BED=Bed
    HULVO_HOST=vyr_server_suite_host VYR_EXPORT_LIST=vyr_server_suite_export_list
    VYR_TEST_PLUGIN_DIR=vyr_server_suite_plugin_dir)
endfunction()

# vyr_add_export_list_test(): after every back-end, the test that the list and the
# interface headers name the same exports.
function(vyr_add_export_list_test)
  if(NOT VYR_TESTS)
    return()
  endif()
  get_property(backend_dirs GLOBAL PROPERTY VYR_BACKEND_SOURCE_DIRS)
  # (A base's src/ comes again with each override build over it.)
  list(REMOVE_DUPLICATES backend_dirs)
  add_test(NAME backend_exports_declared
           COMMAND ${CMAKE_COMMAND} -DMODE=check_headers -DLIST=${VYR_EXPORT_LIST}
                   "-DHEADER_DIRS=${VYR_INTERFACE_HEADER_DIRS}" "-DEXTRA_DIRS=${backend_dirs}"
                   -P ${VYR_EXPORTS_SCRIPT})
  set_tests_properties(backend_exports_declared PROPERTIES LABELS exports)

  # The check itself, on a library that breaks it in every way it reports.
  set(fixture ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tests)
  add_library(vyr_exports_fixture SHARED ${fixture}/exports_fixture.cpp)
  target_link_libraries(vyr_exports_fixture PRIVATE vyr_types)
  # Objects of a back-end that defines a shared-state export of its own.
  add_library(vyr_exports_fixture_objs STATIC ${fixture}/exports_fixture_objs.cpp)
  target_link_libraries(vyr_exports_fixture_objs PRIVATE vyr_types)
  add_test(NAME backend_exports_check_reports
           COMMAND ${CMAKE_COMMAND} -DMODE=check_library -DLIST=${fixture}/exports_fixture.list
                   -DLIBRARY=$<TARGET_FILE:vyr_exports_fixture>
                   -DOBJECTS=$<TARGET_FILE:vyr_exports_fixture_objs> -P ${VYR_EXPORTS_SCRIPT})
  set_tests_properties(backend_exports_check_reports PROPERTIES LABELS exports
    PASS_REGULAR_EXPRESSION "missing: DB_fixture_missing.*weak: DB_fixture_weak.*not in the list: DB_fixture_unlisted.*defined by the back-end's own objects: SM_fixture_own"
    FAIL_REGULAR_EXPRESSION "DB_fixture_objs_own")
  add_test(NAME backend_exports_objects_check_reports
           COMMAND ${CMAKE_COMMAND} -DMODE=check_objects -DLIST=${fixture}/exports_fixture.list
                   -DOBJECTS=$<TARGET_FILE:vyr_exports_fixture_objs> -P ${VYR_EXPORTS_SCRIPT})
  set_tests_properties(backend_exports_objects_check_reports PROPERTIES LABELS exports
    PASS_REGULAR_EXPRESSION "defined by the back-end's own objects: SM_fixture_own"
    FAIL_REGULAR_EXPRESSION "DB_fixture_objs_own")
  add_test(NAME backend_exports_declared_check_reports
           COMMAND ${CMAKE_COMMAND} -DMODE=check_headers -DLIST=${fixture}/exports_fixture.list
                   -DHEADER_DIRS=${fixture}/headers_fixture/include
                   -DEXTRA_DIRS=${fixture}/headers_fixture/backend -P ${VYR_EXPORTS_SCRIPT})
  set_tests_properties(backend_exports_declared_check_reports PROPERTIES LABELS exports
    PASS_REGULAR_EXPRESSION "declared, not in the list: DB_fixture_undeclared_in_list.*declared by a back-end, not in the list: DB_fixture_private.*listed, not declared in the interface headers: DB_fixture_missing.*listed, not declared in the interface headers: DB_fixture_weak")
  # The folder check on a back-end that breaks it in every way it reports; the exports
  # in their folders, a declaration and a pending move that holds are not reported.
  add_test(NAME backend_export_folders_check_reports
           COMMAND ${CMAKE_COMMAND} -DMODE=check_folders -DLIST=${fixture}/folders_fixture/exports.list
                   -DSRC=${fixture}/folders_fixture/src -DMOVES=${fixture}/folders_fixture/moves.list
                   -P ${VYR_EXPORTS_SCRIPT})
  set_tests_properties(backend_export_folders_check_reports PROPERTIES LABELS exports
    PASS_REGULAR_EXPRESSION "listed without a folder: DB_fixture_unfiled.*defined outside its folder stream/: DB_fixture_astray \\(catalog/fixture_catalog.cpp\\).*defined outside its folder stream/: DB_fixture_at_top \\(fixture_top.cpp\\).*in its folder, still on the moves list: DB_fixture_moved \\(stream/fixture_stream.cpp\\).*on the moves list, not defined where it says: DB_fixture_gone"
    FAIL_REGULAR_EXPRESSION "DB_fixture_(home|declared|pending|multiline)[ )]")
  # The DBS_ check on a back-end whose store forwards to DBS_ functions: free, qualified,
  # inline and multi-line definitions are reported; the listed export, declarations,
  # calls and comments are not.
  add_test(NAME backend_dbs_functions_check_reports
           COMMAND ${CMAKE_COMMAND} -DMODE=check_dbs_functions -DLIST=${fixture}/dbs_fixture/exports.list
                   -DSRC=${fixture}/dbs_fixture/src -P ${VYR_EXPORTS_SCRIPT})
  set_tests_properties(backend_dbs_functions_check_reports PROPERTIES LABELS exports
    PASS_REGULAR_EXPRESSION "defines a DBS_ function: DBS_fixture_free \\(shared_state/fixture_store.cpp\\).*defines a DBS_ function: DBS_fixture_method \\(shared_state/fixture_store.cpp\\).*defines a DBS_ function: DBS_fixture_multiline \\(shared_state/fixture_store.cpp\\).*defines a DBS_ function: DBS_fixture_inline \\(shared_state/fixture_store.h\\)"
    FAIL_REGULAR_EXPRESSION "DBS_fixture_(export|declared|comment)[ )]")

  # No export written alike in two back-ends (scripts/export-bodies, the rule in its
  # header): the body lives once in common and each back-end forwards to it, or the
  # export is on the allow-list with the reason its back-ends keep their own.
  get_property(backend_trees GLOBAL PROPERTY VYR_BACKEND_TREES)
  set(bodies_script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../scripts/export-bodies)
  set(bodies_allow ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../platform/types/export_bodies_allowed.list)
  set(bodies_fixture ${fixture}/bodies_fixture)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND)
    add_test(NAME backend_export_bodies
             COMMAND ${Python3_EXECUTABLE} ${bodies_script} check --allow ${bodies_allow} ${backend_trees})
    # The check on two back-ends with one export copied: the copy is reported, a forward,
    # an allowed copy and a body that differs are not, and a stale allowance is.
    add_test(NAME backend_export_bodies_check_reports
             COMMAND ${Python3_EXECUTABLE} ${bodies_script} check --allow ${bodies_fixture}/allowed.list
                     one=${bodies_fixture}/one/src two=${bodies_fixture}/two/src)
    set_tests_properties(backend_export_bodies_check_reports PROPERTIES
      PASS_REGULAR_EXPRESSION "same body in one and two: DB_fixture_copied \\(stream/one_stream.cpp, stream/two_stream.cpp\\).*allowed, no longer the same anywhere: DB_fixture_stale"
      FAIL_REGULAR_EXPRESSION "DB_fixture_(forward|allowed|differs|declared)[ )]")
  else()
    foreach(t backend_export_bodies backend_export_bodies_check_reports)
      add_test(NAME ${t} COMMAND ${CMAKE_COMMAND} -E echo "${t}: python3 is missing; the check needs it")
      set_tests_properties(${t} PROPERTIES FAIL_REGULAR_EXPRESSION "python3 is missing")
    endforeach()
  endif()
  set_tests_properties(backend_export_bodies backend_export_bodies_check_reports PROPERTIES LABELS exports)
endfunction()

# vyr_add_layers_check_tests(): the layering check itself, on a fixture tree whose base
# folder includes the one above it, read with each layers file below.
function(vyr_add_layers_check_tests)
  if(NOT VYR_TESTS)
    return()
  endif()
  set(fixture ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tests/layers_fixture)
  # <case>|<layers file, - for none>|<what the output must show>
  set(cases
    "circle|-|folders on a circle of includes: base.mid.*base -> mid \\(base/base.cpp: #include \"mid/mid.h\"\\)"
    "above|layers.list|base/base.cpp: #include \"mid/mid.h\": base includes mid, a folder above it"
    "no_exceptions|layers_above.list|cannot read the line 'above base/base.cpp mid/mid.h'"
    "unlisted_folder|layers_unlisted.list|top: folder not in the layer list.*ghost: in the layer list, no such folder"
    "unreadable_file|layers_unreadable.list|cannot read the line"
    "listed_twice|layers_twice.list|mid: listed more than once in the layer list")
  foreach(case ${cases})
    if(NOT case MATCHES "^([^|]+)[|]([^|]+)[|](.+)$")
      message(FATAL_ERROR "layers check case not of the form name|file|output: ${case}")
    endif()
    set(case_name ${CMAKE_MATCH_1})
    set(layers ${CMAKE_MATCH_2})
    set(expected "${CMAKE_MATCH_3}")
    set(layers_arg)
    if(NOT layers STREQUAL "-")
      set(layers_arg -DLAYERS_FILE=${fixture}/${layers})
    endif()
    add_test(NAME backend_layers_check_${case_name}
             COMMAND ${CMAKE_COMMAND} -DSRC=${fixture}/src ${layers_arg} -P ${VYR_LAYERS_SCRIPT})
    set_tests_properties(backend_layers_check_${case_name} PROPERTIES LABELS layers
      PASS_REGULAR_EXPRESSION "${expected}")
  endforeach()

  # The upward-call check on a tree whose lower folder declares what upper ones define: a
  # free function, a method, an extern "C" function, one written with a qualifier and one
  # declared in a source file or in a header under an include root are reported; an
  # overload, a function of another namespace, a file-private one of the same name and an
  # export of the list are not.
  set(fixture ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tests/upward_fixture)
  vyr_add_upward_calls_test(backend_upward_calls_check_reports ${fixture}/src ${fixture}/layers.list
                            ${fixture}/exports.list ${fixture}/include/fx)
  set_tests_properties(backend_upward_calls_check_reports PROPERTIES
    PASS_REGULAR_EXPRESSION "base/base.cpp: declares mid_local\\(int\\), defined in mid/mid.cpp: mid is above base.*base/base.h: declares vyr::fx::planted_free\\(int\\), defined in mid/mid.cpp.*base/base.h: declares vyr::fx::qualified\\(const string &\\), defined in top/top.cpp: top is above base.*base/base.h: declares vyr::fx::Planted::method\\(const string &\\), defined in top/top.cpp.*base/base_api.h: declares vyr::fx::api_planted\\(int\\), defined in top/top.cpp.*base/base.h: declares FX_planted_export\\(int\\), defined in top/top.cpp.*: 6 upward call"
    FAIL_REGULAR_EXPRESSION "scale|open|helper|Planted::Planted|FX_listed_export")
endfunction()

# vyr_add_override_build_tests(): an override build of the fixture back-end of
# cmake/tests/override_fixture, made by vyr_backend_source_set as vyr_add_backend makes
# one: base/ (connection, stream) under override/, which replaces the connection header
# and source and one SQL file and adds an instance folder, its layers file and one SQL
# file; override_planted/ breaks the layers, export-folder and DBS_ checks over the pair.
function(vyr_add_override_build_tests)
  if(NOT VYR_TESTS)
    return()
  endif()
  set(fixture ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tests/override_fixture)
  vyr_backend_source_set(fixture_set ${fixture}/override BASE ../base)
  # The program prints what it was built from: a base source compiled too would not link.
  add_executable(vyr_override_fixture ${fixture_set_SOURCES} ${fixture}/fixture_main.cpp)
  target_include_directories(vyr_override_fixture PRIVATE ${fixture_set_INCLUDE_DIRS})
  vyr_embed_sql(vyr_override_fixture fixture_set override_fixture_sql.inc)
  file(RELATIVE_PATH layers ${fixture} ${fixture_set_LAYERS_FILE})
  file(RELATIVE_PATH manifest ${fixture} ${fixture_set_MANIFEST})
  target_compile_definitions(vyr_override_fixture PRIVATE VYR_FIXTURE_LAYERS="${layers}"
                             VYR_FIXTURE_MANIFEST="${manifest}")
  add_test(NAME backend_override_build_fixture COMMAND vyr_override_fixture)
  set_tests_properties(backend_override_build_fixture PROPERTIES LABELS "layers;exports"
    PASS_REGULAR_EXPRESSION "open: override source\nread: base source, override header\ndescribe: added source, override header\nsql fixture_open: SELECT 'base open'\nsql fixture_describe: SELECT 'added describe'\nsql fixture_read: SELECT 'override read'\nlayers: override/layers.list\nmanifest: base/unsupported.list\n")

  # The checks over the pair, as an override build's own: the override's layers file,
  # its instance folder and the export it adds; each export counted once.
  vyr_backend_source_checks(check_override fixture_set ${fixture}/exports.list)
  set_tests_properties(backend_layers_check_override PROPERTIES
    PASS_REGULAR_EXPRESSION "3 folders, no circle, none includes a folder above it")
  set_tests_properties(backend_export_folders_check_override PROPERTIES
    PASS_REGULAR_EXPRESSION "3 exports defined in their folders")
  set_tests_properties(backend_dbs_functions_check_override PROPERTIES
    PASS_REGULAR_EXPRESSION "no DBS_ function but 0 listed exports")
  # A planted override over the same base, with the base's layers file.
  vyr_backend_source_set(planted_set ${fixture}/override_planted BASE ../base)
  vyr_backend_source_checks(check_override_planted planted_set ${fixture}/exports.list)
  set_tests_properties(backend_layers_check_override_planted PROPERTIES
    PASS_REGULAR_EXPRESSION "connection/fixture_connection.cpp: #include \"stream/fixture_stream.h\": connection includes stream, a folder above it")
  set_tests_properties(backend_export_folders_check_override_planted PROPERTIES
    PASS_REGULAR_EXPRESSION "defined outside its folder instance/: DB_fixture_describe \\(connection/fixture_connection.cpp\\)"
    FAIL_REGULAR_EXPRESSION "DB_fixture_(open|read)[ )]")
  set_tests_properties(backend_dbs_functions_check_override_planted PROPERTIES
    PASS_REGULAR_EXPRESSION "defines a DBS_ function: DBS_fixture_forward \\(stream/fixture_store.cpp\\)")
endfunction()

# vyr_binds_unchecked(programs...): test programs whose scripts do not yet name every value
# their statements bind; the scripted driver does not hold their statements to it. The
# list only shrinks: a program leaves it once its scripts name their values.
function(vyr_binds_unchecked)
  foreach(program IN LISTS ARGN)
    if(TARGET ${program})
      target_compile_definitions(${program} PRIVATE VYR_SCRIPTED_BINDS_UNCHECKED)
    endif()
  endforeach()
endfunction()
