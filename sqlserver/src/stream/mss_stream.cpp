// The stream record's life (vyr/cli/stream/stream_life.h) with SQL Server's part of it:
// its statement slots and texts, its layer query's description and SQL-text state, its
// CAD work table, and the edit, raster and XML parts.
#include <cstdlib>
#include <new>
#include <string>

#include "catalog/mss_layer_flags.h"
#include "connection/mss_exec.h"
#include "connection/mss_stream.h"
#include "stream/mss_query_info.h"
#include "stream/mss_stream_sql.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/stream_life.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using vyr::cli::StreamStatements;

// A slot that was never used is still null and has nothing to reset.
void reset_statement(DB_STREAM* s, MssStreamStatement slot) {
  if (s->statements[slot]) s->statements[slot]->reset();
}

void statements(DB_STREAM* s, StreamStatements step) {
  switch (step) {
    case StreamStatements::kResetOperation:
      // The slots of one operation. The array, row envelope and archive statements are left out,
      // as each has a step of its own below.
      for (MssStreamStatement slot : {kStmtMain, kStmtUpdate, kStmtFeatureFetch, kStmtFeatureInsert, kStmtFeatureUpdate,
                                      kStmtIndex1, kStmtIndex2, kStmtIndex3, kStmtCadInsert, kStmtCadDelete,
                                      kStmtCadUpdate})
        reset_statement(s, slot);
      break;
    case StreamStatements::kResetArray: reset_statement(s, kStmtArray); break;
    case StreamStatements::kResetRowEnvelope: reset_statement(s, kStmtRowEnvelope); break;
    case StreamStatements::kResetArchive: reset_statement(s, kStmtArchive); break;
    case StreamStatements::kDelete:
      // Taken by reference so that the slot itself becomes null; db_stream_statement would
      // otherwise hand out a deleted cursor.
      for (vyr::odbc::CliCursor*& c : s->statements) {
        delete c;
        c = nullptr;
      }
      break;
  }
}

void release_texts(DB_STREAM* s) {
  // The expanded text may be the very same buffer as the select text. Dropping the second pointer
  // first keeps the loop from freeing that buffer twice.
  if (s->texts[kTextExpanded] == s->texts[kTextSelect]) s->texts[kTextExpanded] = nullptr;
  for (VYRWCHAR*& t : s->texts) {
    // Texts are released with free, so whatever is stored in a slot must come from malloc or its
    // kin, not from new.
    std::free(t);
    t = nullptr;
  }
}

// Frees the query copy, which also clears the stream's layer if that pointed into the copy, and
// then the SQL-text state.
void release_query(DB_STREAM* s) {
  db_stream_free_query_info(s);
  db_stream_release_sql_state(s);
}

void drop_work_table(DB_INSTANCE* inst, const VYRWCHAR* table) {
  // The result is dropped: a table that can't be removed does not stop the stream's release.
  db_execute_on(inst, nullptr, u"DROP TABLE " + std::u16string(table), false);
}

// The edit, raster and XML parts are reached through pointers in the stream, so this code needs no
// knowledge of them. A part whose pointer is null is skipped.
void release_parts(DB_STREAM* s) {
  if (s->edit_release) s->edit_release(s);
  if (s->raster_release) s->raster_release(s);
  if (s->xml_release) s->xml_release(s);
}

// What the shared stream code needs from this back-end: record, sizes, defaults and release steps.
// The entries are matched by position, so their order must follow StreamLifeCalls. Opening and
// closing use the same table, which keeps the two in agreement.
const vyr::cli::StreamLifeCalls kLife{db_stream_record,
                                      sizeof(DB_STREAM),
                                      kStreamMaxArraySize,
                                      kStreamFetchKindDefault,
                                      kLayerNativeStorage,
                                      statements,
                                      release_texts,
                                      release_query,
                                      drop_work_table,
                                      release_parts};

}  // namespace

// Makes a slot's cursor at its first use and returns the same one afterwards, until the delete
// step clears the slot. The stream keeps ownership, so callers must not delete it; they must
// expect null when memory runs out.
vyr::odbc::CliCursor* db_stream_statement(DB_STREAM* stream, MssStreamStatement slot) {
  vyr::odbc::CliCursor*& c = stream->statements[slot];
  if (!c) c = new (std::nothrow) vyr::odbc::CliCursor();
  return c;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

// The exported names differ from the shared functions only in case. This one and the close below
// add kLife, through which the shared code calls back into the functions above.
int DB_stream_init(DB_STREAM** out, DB_INSTANCE* inst, const DB_STREAM_CALLER* caller,
                   const DB_STREAM_OPTIONS* options) {
  return vyr::cli::db_stream_init(out, inst, caller, options, kLife);
}

int DB_stream_close(DB_STREAM* s, int32_t release_filters_flag, int32_t release_all) {
  return vyr::cli::db_stream_close(s, release_filters_flag, release_all, kLife);
}

// This and the following entry points hand their arguments on unchanged and return the shared
// code's result, without kLife.
int DB_stream_set_cursor_type(DB_STREAM* stream, int32_t type) { return vyr::cli::db_stream_set_cursor_type(stream, type); }

int DB_stream_set_noreg_dml_mode(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* column, int32_t mode) {
  return vyr::cli::db_stream_set_noreg_dml_mode(stream, table, column, mode);
}

int DB_stream_set_operation_mode(DB_STREAM* stream, int32_t mode) {
  return vyr::cli::db_stream_set_operation_mode(stream, mode);
}

int DB_stream_set_schema_edit_mode(DB_STREAM* stream, int32_t mode) {
  return vyr::cli::db_stream_set_schema_edit_mode(stream, mode);
}

int DB_stream_set_noreg_insert_mode(DB_STREAM* stream, int32_t mode) {
  return vyr::cli::db_stream_set_noreg_insert_mode(stream, mode);
}

int DB_stream_set_srid_filter(DB_STREAM* stream, int32_t srid) { return vyr::cli::db_stream_set_srid_filter(stream, srid); }

int DB_stream_set_rowlocking(DB_STREAM* stream, int32_t flags, int32_t* report) {
  return vyr::cli::db_stream_set_rowlocking(stream, flags, report);
}

int DB_stream_get_rowlocking(DB_STREAM* stream, int32_t* flags) { return vyr::cli::db_stream_get_rowlocking(stream, flags); }

// The only entry point here without a result, so a caller learns of no failure from it.
void DB_stream_set_parameter_info(DB_STREAM* stream, int16_t count, DB_INPUT_DESC* defs, void* values) {
  vyr::cli::db_stream_set_parameter_info(stream, count, defs, values);
}

}  // extern "C"
