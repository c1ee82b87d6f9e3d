# A back-end's files as one tree: a base folder, and an override folder whose files take
# the place of the base's at the same relative path or add to them. Read by the build
# (VyrBackend.cmake) and by the scripts that check or embed a back-end's files
# (backend_layers.cmake, backend_exports.cmake, embed_sql.cmake), so that what is
# compiled and what is checked is the same set of files.

# vyr_overlay_files(<out> <base folder> <override folder or ""> <patterns>...): the files
# below either folder that match a pattern ("*.cpp"), each as "<folder>|<relative path>"
# from the folder that wins (the override's where both have the path), sorted by the
# relative path. A folder that does not exist holds no files.
function(vyr_overlay_files out base override)
  set(depends)
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    # (A file added to either folder makes the build read them again.)
    set(depends CONFIGURE_DEPENDS)
  endif()
  foreach(side base override)
    set(${side}_rels)
    if(NOT "${${side}}" STREQUAL "")
      set(globs)
      foreach(p IN LISTS ARGN)
        list(APPEND globs "${${side}}/${p}")
      endforeach()
      file(GLOB_RECURSE ${side}_rels ${depends} RELATIVE "${${side}}" ${globs})
    endif()
  endforeach()
  set(entries)
  if(override_rels)
    list(REMOVE_ITEM base_rels ${override_rels})
    set(rels ${base_rels} ${override_rels})
    list(SORT rels)
    foreach(rel IN LISTS rels)
      if(rel IN_LIST override_rels)
        list(APPEND entries "${override}|${rel}")
      else()
        list(APPEND entries "${base}|${rel}")
      endif()
    endforeach()
  else()
    list(SORT base_rels)
    foreach(rel IN LISTS base_rels)
      list(APPEND entries "${base}|${rel}")
    endforeach()
  endif()
  set(${out} ${entries} PARENT_SCOPE)
endfunction()

# vyr_overlay_paths(<out> <entries>...): the entries' paths.
function(vyr_overlay_paths out)
  set(paths)
  foreach(e IN LISTS ARGN)
    string(REPLACE "|" "/" p "${e}")
    list(APPEND paths "${p}")
  endforeach()
  set(${out} ${paths} PARENT_SCOPE)
endfunction()

# vyr_overlay_name(<out> <base folder> <override folder or "">): the tree as messages
# name it.
function(vyr_overlay_name out base override)
  if("${override}" STREQUAL "")
    set(${out} "${base}" PARENT_SCOPE)
  else()
    set(${out} "${override} over ${base}" PARENT_SCOPE)
  endif()
endfunction()
