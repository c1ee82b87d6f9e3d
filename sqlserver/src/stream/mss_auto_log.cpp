// SQL Server's calls for the shared automatic log (vyr/cli/stream/auto_log.h): its
// layer query's assembly, its name rules and its versioned adds tables.
#include "stream/mss_auto_log.h"

#include <string>

#include "catalog/mss_dbms.h"
#include "catalog/mss_layer_flags.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "stream/mss_layer_query.h"
#include "stream/mss_layer_sql.h"
#include "vyr/cli/stream/auto_log.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {
namespace {

using U = std::u16string;

// Connects this backend to the shared automatic log code in vyr::cli. Small adapters give the
// backend's routines the signatures the shared code expects, calls() gathers them in one table,
// and the public functions forward their arguments, adding that table where the shared routine
// takes one. The log's state stays with the stream and the shared code; nothing here keeps any of
// its own beyond the constant table.
vyr::cli::LayerQueryTables* layer_query(DB_STREAM* s) { return db_stream_layer_sql(s); }

// Works on the same layer query that layer_query hands out, and passes its current shape_appended
// back in so the rebuild keeps that setting. A stream without a layer query yields
// QO_INVALID_POINTER.
int rebuild_for_log(DB_STREAM* s) {
  MssLayerSql* q = db_stream_layer_sql(s);
  return q ? db_stream_rebuild_layer_query(s, *q, q->shape_appended) : QO_INVALID_POINTER;
}

int parse_table(DB_INSTANCE* inst, std::u16string_view name, std::u16string_view user, vyr::cli::TableParts* out) {
  TableNameParts parts;
  const int rc = db_parse_table_name(inst, name, user, true, &parts);
  // The parts are copied even when parsing fails, so the caller must look at the returned code
  // before using them.
  out->database = parts.database;
  out->owner = parts.owner;
  out->table = parts.table;
  return rc;
}

U adds_table(DB_INSTANCE* inst, int64_t registration, const U& database, const U& owner) {
  return db_make_adds_table_name(inst, registration, database.c_str(), owner.c_str());
}

const vyr::cli::AutoLogCalls& calls() {
  // Built once, on the first call, and shared by all streams. The entries are matched by position,
  // so their order must follow the members of AutoLogCalls.
  static const vyr::cli::AutoLogCalls c{db_stream_record,
                                        layer_query,
                                        rebuild_for_log,
                                        db_stream_check_layer,
                                        db_stream_set_layer_names,
                                        parse_table,
                                        adds_table,
                                        db_equal_table_names,
                                        db_table_without_alias,
                                        db_compare_names,
                                        db_current_user_name,
                                        kLayerNativeStorage};
  return c;
}

}  // namespace

int db_stream_open_auto_log(DB_STREAM* s, int32_t log_file) { return vyr::cli::db_stream_open_auto_log(s, log_file, calls()); }

int db_stream_read_log_id(DB_STREAM* s, vyr::odbc::CliCursor* c, void** values, int16_t* indicators, int64_t feature_id,
                          int64_t* id) {
  return vyr::cli::db_stream_read_log_id(s, c, values, indicators, feature_id, id, calls());
}

std::u16string db_stream_search_log_column(DB_STREAM* s) { return vyr::cli::db_stream_search_log_column(s, calls()); }

int db_stream_read_search_log_id(DB_STREAM* s, vyr::odbc::CliCursor* c, int16_t count, void** values, int16_t* indicators,
                                 int64_t feature_id, int64_t* id) {
  return vyr::cli::db_stream_read_search_log_id(s, c, count, values, indicators, feature_id, id, calls());
}

// Needs no table of calls, unlike the functions above.
int db_stream_log_row(DB_STREAM* s, int64_t id) { return vyr::cli::db_stream_log_row(s, id); }

}  // namespace vyr::sqlserver

extern "C" int DB_stream_set_auto_log(DB_STREAM* stream, int32_t log_descriptor) {
  // A null stream or one without an instance is refused before the shared code runs.
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  return vyr::cli::db_stream_set_auto_log(stream, log_descriptor, vyr::sqlserver::calls());
}
