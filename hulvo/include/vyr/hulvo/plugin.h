// What a plug-in library of a stream sees of the server: the seven entry points it
// exports (looked up by these names), the settings it is handed at start and the
// in-process connection it may send requests on. A plug-in is a shared library in the
// installation's bin, its top or its ssa folder; the client names it by its base name.
#pragma once

#include <cstdint>

#include <vyr/backend/stream_query.h>
#include <vyr/backend/stream_spatial.h>
#include <vyr/backend_api.h>
#include <vyr/column_def.h>
#include <vyr/shape/coordref.h>
#include <vyr/types.h>

typedef struct VYR_CHANNEL VYR_CHANNEL;
typedef struct VYR_CHANLSYS VYR_CHANLSYS;

// The plug-in's connection to the server that loaded it: its client side is an
// in-memory channel whose requests a thread of that server answers with the ordinary
// request table, on the same database session. The plug-in writes a request code and
// its arguments on `channel`, flushes and reads the reply, as any client does.
typedef struct SSA_CONNECTION {
  VYR_CHANLSYS* chanlsys;  // the pair of queues both sides attach to
  VYR_CHANNEL* channel;    // the plug-in's (client) side
  DB_XERR* xerr;           // the stream's error record
  RELEASE_RECORD release;  // the server's
  int32_t maxblobsize;
} SSA_CONNECTION;

// The stream's settings as the plug-in starts (SSA_init).
typedef struct SSA_SETTINGS {
  DB_STREAM_OPTIONS options;  // the connection's ten stream options
  int32_t auto_log_id;        // -1 none
  int32_t auto_log_only;      // rows go to the automatic log only
  int32_t row_locking;        // the back-end's row-locking state of the stream
  QO_FILTER* filters;         // the stream's spatial filters
  int32_t filter_count;
  int32_t buffered_insert;
  int64_t state_id;
  int64_t diff_state_id;
  int32_t invalid_shape_mode;
} SSA_SETTINGS;

// Buffer size of the text SSA_get_last_error fills, in UTF-16 units.
#define SSA_ERROR_TEXT_LEN DB_XERR_TEXT_LEN

// Plug-in kinds of a stream.
#define SSA_KIND_QUERY 1
#define SSA_KIND_INSERT 2

// Modes of SSA_exec: 0 a row (a query's row or a row to insert), 1 the query's rows
// have ended.
#define SSA_EXEC_ROW 0
#define SSA_EXEC_END 1

extern "C" {
// 0, else a failure the stream reports with the plug-in's last error text. Values are
// laid out as the stream keeps a row (one pointer per input or column).
typedef int32_t (*SSA_init_fn)(int64_t* context, SSA_CONNECTION* connection, int32_t input_count,
                               const DB_INPUT_DESC* inputs, void** input_values, int32_t column_count,
                               const DB_COLUMN_DEF* columns, const SSA_SETTINGS* settings,
                               KxCoordRef* coordref);
// The plug-in's result columns; they stay the plug-in's until SSA_free_description.
typedef int32_t (*SSA_describe_fn)(int64_t context, SSA_CONNECTION* connection, int16_t* column_count,
                                   DB_COLUMN_DEF** columns);
// 0 or -4 (no output for this row) pass; anything else fails the stream.
typedef int32_t (*SSA_exec_fn)(int64_t context, SSA_CONNECTION* connection, void** values, int16_t* indicators,
                               int32_t mode);
// 0 a row in values, -4 no more, anything else fails the stream.
typedef int32_t (*SSA_fetch_fn)(int64_t context, SSA_CONNECTION* connection, void** values, int16_t* indicators);
// final: 1 when the stream is freed, 0 when only closed.
typedef int32_t (*SSA_close_fn)(int64_t context, SSA_CONNECTION* connection, int32_t final);
typedef void (*SSA_free_description_fn)(DB_COLUMN_DEF* columns);
// Fills the plug-in's last error text (SSA_ERROR_TEXT_LEN units, terminated).
typedef void (*SSA_get_last_error_fn)(VYRWCHAR* text);
}
