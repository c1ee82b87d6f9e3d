# Writes the SQL resource files into one C++ include: {"name", R"vyrsql(text)vyrsql"},
# Called as: cmake -DOUT=<file> -DDIR=<a back-end's sql folder>
#                  [-DOVERRIDE_DIR=<an override build's sql folder>] -P embed_sql.cmake
# An override's file takes the place of the base's at the same relative path.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/backend_overlay.cmake)
vyr_overlay_files(files "${DIR}" "${OVERRIDE_DIR}" "*.sql")
vyr_overlay_paths(files ${files})
set(text "// Generated from the back-end's sql/**/*.sql; do not edit.\n")
foreach(f ${files})
  get_filename_component(name ${f} NAME_WE)
  file(READ ${f} body)
  string(APPEND text "{\"${name}\", R\"vyrsql(${body})vyrsql\"},\n")
endforeach()
file(WRITE ${OUT}.tmp "${text}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
