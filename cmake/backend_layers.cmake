# cmake -DSRC=<back-end src folder> [-DOVERRIDE_SRC=<override src folder>]
#       [-DLAYERS_FILE=<file>] [-DINCLUDE_DIR=<include folder> -DINCLUDE_PREFIX=<path>]
#       -P backend_layers.cmake
#
# With OVERRIDE_SRC (an override build) the files read are those the build compiles and
# includes: an override file in place of the base's at the same relative path, and the
# folders of both.
#
# With -DALLOW_ABSENT=ON a listed folder may not exist yet (cli/common's list names the
# back-ends' folders in their order, and a folder joins when it first holds code).
#
# With INCLUDE_DIR and INCLUDE_PREFIX (cli/common: include/ and vyr/cli), the headers under
# <include folder>/<path>/<folder>/ belong to <folder> too, and an include
# "<path>/<folder>/<file>" is an include of that folder.
# Reads the #include "<folder>/<file>" lines of every file under SRC and fails when the
# folders include each other in a circle, or, with a layers file, when a folder includes
# one above it or a folder is not in the file. Each fault is printed with the include
# line that makes it.
#
# The layers file names the folders of src/, one a line, from the lowest up ("#" starts a
# comment): a strict order with no exceptions, so the folders' graph has no circle.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/backend_overlay.cmake)
get_filename_component(SRC "${SRC}" ABSOLUTE)
if(NOT SRC OR NOT IS_DIRECTORY "${SRC}")
  message(FATAL_ERROR "SRC must name a back-end's src folder (got '${SRC}')")
endif()
set(roots "${SRC}")
if(OVERRIDE_SRC)
  get_filename_component(OVERRIDE_SRC "${OVERRIDE_SRC}" ABSOLUTE)
  if(NOT IS_DIRECTORY "${OVERRIDE_SRC}")
    message(FATAL_ERROR "OVERRIDE_SRC must name an override's src folder (got '${OVERRIDE_SRC}')")
  endif()
  list(APPEND roots "${OVERRIDE_SRC}")
endif()
vyr_overlay_name(tree "${SRC}" "${OVERRIDE_SRC}")

set(LAYERS)
set(listed_twice)
if(LAYERS_FILE)
  file(STRINGS "${LAYERS_FILE}" layer_lines)
  foreach(line ${layer_lines})
    string(REGEX REPLACE "#.*$" "" line "${line}")
    string(STRIP "${line}" line)
    if(line MATCHES "^[A-Za-z0-9_]+$")
      # A folder has one place: a second line (two merged edits, say) would rank it
      # silently by its first.
      if(line IN_LIST LAYERS)
        list(APPEND listed_twice ${line})
      endif()
      list(APPEND LAYERS ${line})
    elseif(NOT line STREQUAL "")
      message("${LAYERS_FILE}: cannot read the line '${line}'")
      message(FATAL_ERROR "the layers file is not readable")
    endif()
  endforeach()
endif()

# The folders: those of src/ (and of the override's), and of the headers' root.
set(folder_roots ${roots})
set(prefix_regex)
if(INCLUDE_DIR AND INCLUDE_PREFIX)
  get_filename_component(INCLUDE_DIR "${INCLUDE_DIR}" ABSOLUTE)
  set(header_root "${INCLUDE_DIR}/${INCLUDE_PREFIX}")
  list(APPEND folder_roots "${header_root}")
  # (a plain path: letters and slashes)
  set(prefix_regex "${INCLUDE_PREFIX}/")
endif()
set(folders)
foreach(root ${folder_roots})
  file(GLOB folder_entries LIST_DIRECTORIES true RELATIVE "${root}" "${root}/*")
  foreach(entry ${folder_entries})
    if(IS_DIRECTORY "${root}/${entry}" AND NOT entry IN_LIST folders)
      list(APPEND folders ${entry})
    endif()
  endforeach()
endforeach()
list(SORT folders)

set(faults 0)
macro(fault text)
  message("${text}")
  math(EXPR faults "${faults} + 1")
endmacro()

foreach(layer ${listed_twice})
  fault("${layer}: listed more than once in the layer list")
endforeach()

# Where each folder stands: its index in LAYERS.
foreach(folder ${folders})
  if(LAYERS)
    list(FIND LAYERS ${folder} rank_${folder})
    if(rank_${folder} LESS 0)
      fault("${folder}: folder not in the layer list (${LAYERS})")
    endif()
  endif()
  set(edges_${folder})
endforeach()
foreach(layer ${LAYERS})
  if(NOT layer IN_LIST folders AND NOT ALLOW_ABSENT)
    string(REPLACE ";" " or " under "${roots}")
    fault("${layer}: in the layer list, no such folder under ${under}")
  endif()
endforeach()

# The edges between folders, each remembered with its first include line. Each file as
# "<root>|<path below it>".
vyr_overlay_files(files "${SRC}" "${OVERRIDE_SRC}" "*")
if(prefix_regex)
  vyr_overlay_files(headers "${header_root}" "" "*")
  list(APPEND files ${headers})
endif()
foreach(entry ${files})
  string(REGEX REPLACE "^[^|]*[|]" "" file "${entry}")
  string(REPLACE "|" "/" path "${entry}")
  string(FIND "${file}" "/" slash)
  if(slash LESS 0)
    continue()  # directly in src/: belongs to no folder
  endif()
  string(SUBSTRING "${file}" 0 ${slash} from)
  file(STRINGS "${path}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/")
  foreach(line ${lines})
    if(prefix_regex AND line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"${prefix_regex}[^\"/]+/")
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"${prefix_regex}([^\"/]+)/.*$" "\\1" to "${line}")
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*$" "\\1" to "${line}")
    else()
      continue()
    endif()
    if(to STREQUAL from OR NOT to IN_LIST folders)
      continue()
    endif()
    string(STRIP "${line}" line)
    set(where "${file}: ${line}")
    if(LAYERS AND rank_${from} GREATER_EQUAL 0 AND rank_${to} GREATER rank_${from})
      fault("${where}: ${from} includes ${to}, a folder above it")
    endif()
    if(NOT to IN_LIST edges_${from})
      list(APPEND edges_${from} ${to})
      set(first_${from}_${to} "${where}")
    endif()
  endforeach()
endforeach()

# Circles: take away, again and again, every folder that includes none of those left
# and every folder that none of those left includes; what stays lies on a circle.
set(left ${folders})
while(1)
  set(removed)
  foreach(folder ${left})
    set(includes_left 0)
    foreach(to ${edges_${folder}})
      if(to IN_LIST left)
        set(includes_left 1)
        break()
      endif()
    endforeach()
    set(included_by_left 0)
    foreach(other ${left})
      if(folder IN_LIST edges_${other})
        set(included_by_left 1)
        break()
      endif()
    endforeach()
    if(NOT includes_left OR NOT included_by_left)
      list(APPEND removed ${folder})
    endif()
  endforeach()
  if(NOT removed)
    break()
  endif()
  list(REMOVE_ITEM left ${removed})
endwhile()
if(left)
  fault("folders on a circle of includes: ${left}")
  foreach(folder ${left})
    foreach(to ${edges_${folder}})
      if(to IN_LIST left)
        message("  ${folder} -> ${to} (${first_${folder}_${to}})")
      endif()
    endforeach()
  endforeach()
endif()

if(faults GREATER 0)
  message(FATAL_ERROR "${tree}: ${faults} layering fault(s)")
endif()
list(LENGTH folders count)
if(LAYERS)
  message(STATUS "${tree}: ${count} folders, no circle, none includes a folder above it")
else()
  message(STATUS "${tree}: ${count} folders, no circle")
endif()
