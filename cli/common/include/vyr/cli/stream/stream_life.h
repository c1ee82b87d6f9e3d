// The stream record's life on a CLI back-end: DB_stream_init sets it up, DB_stream_close
// ends an operation (both flags 0: statements reset, filters, archive moment and set-up
// kept) or, with both flags 1 (DB_stream_free), releases everything the record owns.
// Closing twice is harmless: every pointer is cleared when it is freed. What the build
// keeps beyond the shared head (its statement slots and texts, its query description,
// its edit, raster and XML parts) it releases through StreamLifeCalls, at the point of
// the close where each goes; the mode setters and the array fetch's bookkeeping are here
// too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/stream_record.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

// The steps of the close that act on the build's statements, in the order they come.
enum class StreamStatements {
  kResetOperation,  // the statements of the operation (all but the three below)
  kResetArray,      // the shape-only query's
  kResetRowEnvelope,
  kResetArchive,
  kDelete,  // with release_all: every statement goes
};

struct StreamLifeCalls {
  StreamRecord* (*record)(DB_STREAM* stream);
  size_t record_size;  // the build's whole record, zero-filled by the init
  int32_t max_array_size;  // MAXARRAYSIZE's ceiling
  int32_t default_fetch_kind;
  int32_t native_storage;  // the layer flags of native shapes
  void (*statements)(DB_STREAM* stream, StreamStatements step);
  void (*release_texts)(DB_STREAM* stream);
  // The layer query's description and the SQL-text statement's state.
  void (*release_query)(DB_STREAM* stream);
  // The CAD work table the stream made; a failing drop is not the close's failure.
  void (*drop_work_table)(DB_INSTANCE* inst, const VYRWCHAR* table);
  // The edit, raster and XML parts, through their makers' hooks.
  void (*release_parts)(DB_STREAM* stream);
  // The close leaves the connection's transaction as it stands (else it commits unless a
  // user transaction is open).
  int32_t keep_transaction = 0;
};

// The values a new record starts with (and that the close does not restore itself).
void db_stream_set_initial_values(StreamRecord* stream, const StreamLifeCalls& calls);
int db_stream_init(DB_STREAM** out, DB_INSTANCE* inst, const DB_STREAM_CALLER* caller, const DB_STREAM_OPTIONS* options,
                   const StreamLifeCalls& calls);
int db_stream_close(DB_STREAM* stream, int32_t release_filters, int32_t release_all, const StreamLifeCalls& calls);

// The shape-only array fetch's bookkeeping. At execution: the statement runs again from
// its first row; -57 when the stream's shape buffer cannot hold 8 bytes per row. At the
// stream's close: nothing prepared or buffered.
int db_array_reset(StreamRecord* stream);
void db_array_close(StreamRecord* stream);

// The shape-only array fetch: its statement (made at its first use), its preparation,
// the read of a fetched row into the stream's shape record (0, -1 passed over, an
// error) and the spatial filters' test of it.
struct ArrayFetchCalls {
  StreamRecord* (*record)(DB_STREAM* stream);
  vyr::odbc::CliCursor* (*statement)(DB_STREAM* stream);
  int (*prepare)(DB_STREAM* stream);
  int (*read_row)(DB_STREAM* stream, int16_t first, int32_t* filter_results);
  int (*filter_row)(DB_STREAM* stream, COMPRESSED_FEATURE* shape, int16_t indicator, int32_t* filter_results);
};
// The next accepted shape into the stream's shape record; the first value buffer gets
// its feature id. 0, -4 at the end, or an error.
int db_array_fetch(DB_STREAM* stream, void** values, int16_t* indicators, int32_t* filter_results,
                   const ArrayFetchCalls& calls);

// The mode setters: kept as given, read by the operations that follow.
int db_stream_set_cursor_type(StreamRecord* stream, int32_t type);
int db_stream_set_noreg_dml_mode(StreamRecord* stream, const VYRWCHAR* table, const VYRWCHAR* column, int32_t mode);
int db_stream_set_operation_mode(StreamRecord* stream, int32_t mode);
int db_stream_set_schema_edit_mode(StreamRecord* stream, int32_t mode);
int db_stream_set_noreg_insert_mode(StreamRecord* stream, int32_t mode);
// Read by the native-geometry readers of a query on a table that is no layer: rows of
// another SRID are skipped (-1 none).
int db_stream_set_srid_filter(StreamRecord* stream, int32_t srid);
// The flags are kept on the stream; nothing holds only locks, so the lock-only report is 0.
int db_stream_set_rowlocking(StreamRecord* stream, int32_t flags, int32_t* report);
// The flags kept, through the argument only: no export answers a positive code.
int db_stream_get_rowlocking(const StreamRecord* stream, int32_t* flags);
// The caller's parameters, their sizes set by their types (narrow texts bind as wide).
void db_stream_set_parameter_info(StreamRecord* stream, int16_t count, DB_INPUT_DESC* defs, void* values);

}  // namespace vyr::cli
