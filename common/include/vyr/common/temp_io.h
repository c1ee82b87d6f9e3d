// Temporary files through which the server spools large values.
#pragma once

#include <vyr/types.h>

extern "C" {

// Keeps the directory for later files (at most 1,023 bytes as UTF-8) and the caller's
// variable that receives the last system error number. 0, or -59 when the directory
// is empty or too long (the earlier setting stays).
VYR_EXPORT int32_t initialize_temporary_files(const VYRWCHAR* directory, int32_t* error_number);
// Creates a new file "vyrXXXXXX" in the directory, exclusively and readable by this user
// only, open for reading and writing. 0 with the path (malloc'd, give it back through
// cleanup_temporary_file) and descriptor, or -59 with the error number stored.
VYR_EXPORT int32_t open_temporary_file(char** path, int32_t* descriptor);
// Closes the descriptor; with a path, deletes the file and frees the path.
VYR_EXPORT void cleanup_temporary_file(char* path, int32_t descriptor);
}
