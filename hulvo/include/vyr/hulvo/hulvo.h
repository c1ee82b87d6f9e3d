// The server-process library: one client connection from its start by the listener
// (or on a direct-connect thread of the client's process) to its end.
#pragma once

#include <cstdint>
#include <vyr/types.h>

typedef struct VYR_CHANLSYS VYR_CHANLSYS;

// The entry's only argument.
typedef struct SVR_MAIN_ARGS {
  int32_t argc;          // must be 9
  char** argv;           // [0] program, [1] instance, [2] opaque, [3] database + NLS, [4] user,
                         // [5] shared channel "<n>_...", [6] mode marker or connection name,
                         // [7] channel to the parent, [8] channel from the parent
  VYR_CHANLSYS* chanlsys;  // in-process channel system of the host, or null
} SVR_MAIN_ARGS;

// Markers of argument 6 that select direct-connect mode.
#define HULVO_THREADED_MARKER "This_is_a_threaded_hulvo"
#define HULVO_THREADED_SQL_MARKER "Threaded_hulvo_sql_conn"

extern "C" {
// Returns only after a network failure in the request loop; every other end goes
// through the process's exit status (or the thread's, in direct-connect mode).
VYR_EXPORT void S_hulvo_main(SVR_MAIN_ARGS* args);
VYR_EXPORT void S_hulvo_main_argv(int32_t argc, char** argv);
}
