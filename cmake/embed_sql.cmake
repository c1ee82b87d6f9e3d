# Writes the SQL resource files into one C++ include: {"name", R"vyrsql(text)vyrsql"},
# Called as: cmake -DOUT=<file> -DDIR=<a back-end's sql folder> -P embed_sql.cmake
file(GLOB_RECURSE files "${DIR}/*.sql")
list(SORT files)
set(text "// Generated from the back-end's sql/**/*.sql; do not edit.\n")
foreach(f ${files})
  get_filename_component(name ${f} NAME_WE)
  file(READ ${f} body)
  string(APPEND text "{\"${name}\", R\"vyrsql(${body})vyrsql\"},\n")
endforeach()
file(WRITE ${OUT}.tmp "${text}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
