// Plug-in streams: a stream whose rows a plug-in library produces (a query) or takes
// (an insert) instead of the back-end's SQL, or that hands a query's rows through one.
#pragma once

#include <pthread.h>

#include <cstdint>

#include <vyr/hulvo/plugin.h>
#include <vyr/shape/coordref.h>

#include "core/svr_buf.h"
#include "core/svr_handle.h"
#include "core/svr_reply.h"
#include "core/svr_workers.h"

#define SVR_PLUGIN_NAME_LEN 520  // the library's name as the client gave it, in bytes
#define SVR_PLUGIN_ENTRY_COUNT 7

// The seven entry points, in the order they are looked up.
struct SVR_PLUGIN_ENTRIES {
  SSA_init_fn init;
  SSA_describe_fn describe;
  SSA_exec_fn exec;
  SSA_fetch_fn fetch;
  SSA_close_fn close;
  SSA_free_description_fn free_description;
  SSA_get_last_error_fn get_last_error;
};

// What a stream keeps of its plug-in (made on first use, freed with the stream).
struct SVR_PLUGIN {
  void* library;                  // dlopen handle, null when none is loaded
  int64_t context;                // made by SSA_init
  SVR_PLUGIN_ENTRIES* entries;
  char name[SVR_PLUGIN_NAME_LEN];  // the normalised file name loaded
  int32_t active;
  KxCoordRef* coordref;           // of the stream's shape columns
  int32_t* row_flags;             // per column, the shape flags of the last fetched row
  int16_t kind;                   // 0 none yet, 1 query, 2 insert
  int32_t columns_are_plugins;    // the stream's columns came from SSA_describe
  SSA_CONNECTION* connection;     // the in-process connection, or null
  SVR_HANDLE* thread_record;      // the record its thread serves with
  pthread_t thread;
  int32_t thread_running;
  // A query run through the plug-in: its output rows are being fetched, and whether
  // the end of the query's rows was handed over.
  int32_t draining;
  int32_t end_sent;
};

// The stream's plug-in record, made when missing (null when memory runs out).
SVR_PLUGIN* stream_plugin(SVR_STREAM* s);
// True when the stream has a loaded, active plug-in.
bool stream_plugin_active(const SVR_STREAM* s);

// Loads the library of the wide name from the installation (bin, its top, ssa) and
// binds its entry points: -183 when either fails; a name that is not a plain file name
// is refused the same way.
int32_t plugin_load(SVR_STREAM* s, const VYRWCHAR* name);
int32_t plugin_bind_entry_points(SVR_STREAM* s, int32_t count, const char* const* names);
int32_t plugin_unload(SVR_STREAM* s);

// Gives the stream its plug-in (requests 126 and 127): loads or reuses the library,
// starts the in-process connection, calls SSA_init and, for a stream without columns,
// SSA_describe. Shape inputs exchange their coordinate reference with the client.
int32_t plugin_stream_init(SVR_HANDLE* h, SVR_STREAM* s, const DB_INPUT_DESC* descs, void** values,
                           const VYRWCHAR* name, int32_t count, KxCoordRef* coordref);
// One call of SSA_exec with the row the values hold; 0 or -4, else -188.
int32_t plugin_exec(SVR_STREAM* s, int32_t mode, void** values, int16_t* indicators);
// One call of SSA_fetch into the values; 0, -4, else -188.
int32_t plugin_fetch(SVR_STREAM* s, void** values, int16_t* indicators);

// The next row of a query stream into its values: from the back-end, from the plug-in,
// or from the plug-in fed with the back-end's rows. -4 after the last.
int32_t stream_next_row(SVR_STREAM* s);
// Executes a query plug-in stream that has no query of its own (the plug-in makes rows).
int32_t plugin_query_execute(SVR_STREAM* s);
// A query stream's plug-in starts again with the query's first row.
void plugin_query_restart(SVR_STREAM* s);

// The plug-in thread's record ends its thread here; the parent's instance stays open.
[[noreturn]] void plugin_thread_exit(SVR_HANDLE* h, int32_t status);

// The plug-in stream requests (plugin/plugin_requests.cpp).
extern const SvrRequestEntry svr_plugin_requests[];
extern const int32_t svr_plugin_request_count;
