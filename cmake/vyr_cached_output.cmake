# cmake -DOUTPUT=file -DKEY_FILES=a;b;... -DKEY_TEXT=text -DCACHE_DIR=dir
#       -DCOMMAND=program;args... -P vyr_cached_output.cmake
# Writes OUTPUT from COMMAND's standard output, or copies it from CACHE_DIR when a run
# with the same inputs (the contents of KEY_FILES and KEY_TEXT) made it before: a
# generated file that takes long to write is written once per machine, as the compiler
# cache compiles a source once. An empty CACHE_DIR always runs the command.
set(key "${KEY_TEXT}\n")
foreach(f ${KEY_FILES})
  if(NOT EXISTS "${f}")
    message(FATAL_ERROR "vyr_cached_output: no input ${f}")
  endif()
  file(SHA256 "${f}" h)
  string(APPEND key "${h}\n")
endforeach()
string(SHA256 key "${key}")
get_filename_component(name "${OUTPUT}" NAME)
set(cached "${CACHE_DIR}/${key}-${name}")

# Two builds of one tree at the same moment (a test run beside a build by hand) must not
# write into one temporary file: each writes a name of its own and renames it whole.
string(RANDOM LENGTH 12 run_tag)
set(tmp "${OUTPUT}.${run_tag}.tmp")

if(CACHE_DIR AND EXISTS "${cached}")
  file(COPY_FILE "${cached}" "${tmp}")
  file(RENAME "${tmp}" "${OUTPUT}")
  message(STATUS "${name}: from the cache (${cached})")
  return()
endif()

get_filename_component(dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
execute_process(COMMAND ${COMMAND} OUTPUT_FILE "${tmp}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE "${tmp}")
  message(FATAL_ERROR "vyr_cached_output: ${COMMAND} failed: ${rc}")
endif()
if(CACHE_DIR)
  # Another build may store the same file at the same moment: each stores its own
  # temporary name and renames it into place whole. The cache takes the run's own file,
  # never the shared output another run may be replacing meanwhile.
  file(MAKE_DIRECTORY "${CACHE_DIR}")
  file(COPY_FILE "${tmp}" "${cached}.${run_tag}")
  file(RENAME "${cached}.${run_tag}" "${cached}")
endif()
file(RENAME "${tmp}" "${OUTPUT}")
