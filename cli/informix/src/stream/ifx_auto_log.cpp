/*
 * Ties a stream to a log file of row ids and finds the id to log for fetched, inserted and updated
 * rows. The shared stream code does the attaching and reads and writes ids for fetched rows; it
 * gets Informix's answers through one table of functions. The attachment lives in the stream's
 * auto_log, auto_log_file and log_column, which are reset together when attaching fails. Layer
 * queries take their own path to a log file. For inserts and updates the ids are only handed back,
 * and writing them is left to the caller.
 */
#include "stream/ifx_auto_log.h"

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "stream/ifx_insert.h"
#include "stream/ifx_layer_query_log.h"
#include "stream/ifx_query_sql.h"
#include "stream/ifx_stream_values.h"
#include "stream/ifx_update.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/auto_log.h"
#include "vyr/cli/stream/edit_values.h"
#include "vyr/common/backend.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

namespace vyr::informix {

namespace {

using U = std::u16string;

vyr::cli::StreamRecord* record(DB_STREAM* s) { return s; }
// Fixed answers to the shared code, whatever the stream or layer: set and open send layer queries
// elsewhere before the shared attaching is reached.
vyr::cli::LayerQueryTables* no_layer_query(DB_STREAM*) { return nullptr; }
int no_rebuild(DB_STREAM*) { return QO_OPERATION_NOT_AVAILABLE; }
int no_layer_check(DB_STREAM*, const QO_LAYER*) { return QO_WRONG_LAYER_OR_TABLE; }

void set_layer_names(DB_STREAM* s, const QO_LAYER* layer) {
  vyr::core::wcopy(s->table_database, vyr::cli::kStreamNameChars, vyr::core::wstr(layer->database_name));
  vyr::core::wcopy(s->table_owner, vyr::cli::kStreamNameChars, vyr::core::wstr(layer->owner));
  vyr::core::wcopy(s->table_name, vyr::cli::kStreamTableChars, vyr::core::wstr(layer->table_name));
  vyr::core::wcopy(s->spatial_column, vyr::cli::kStreamNameChars, vyr::core::wstr(layer->spatial_column));
}

int parse_table(DB_INSTANCE* inst, std::u16string_view name, std::u16string_view user, vyr::cli::TableParts* out) {
  vyr::common::ObjectName parts;
  // The views need not end in a zero, so they are copied before c_str is taken. The parts are
  // handed out even when the parse fails; callers must look at the code first.
  const U written(name), owner(user);
  const int rc = db_parse_table_name(inst, written.c_str(), owner.empty() ? nullptr : owner.c_str(), &parts);
  *out = {parts.database, parts.owner, parts.table};
  return rc;
}

U adds_table(DB_INSTANCE* inst, int64_t registration, const U& database, const U& owner) {
  return db_make_delta_table_name(inst, u'a', registration, database.c_str(), owner.c_str());
}

int compare_names(const DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) { return vyr::core::wcasecmp(a, b); }

// An empty database matches any: city, gis, roads equals "", GIS, ROADS but not town, gis, roads.
// A name that does not parse equals nothing.
bool equal_tables(DB_INSTANCE* inst, std::u16string_view written, std::u16string_view database,
                  std::u16string_view owner, std::u16string_view table) {
  vyr::cli::TableParts n;
  if (parse_table(inst, written, vyr::core::wstr(inst->current_user), &n) != 0) return false;
  const auto same = [](const U& a, std::u16string_view b) { return vyr::core::wequal_nocase(a, U(b)); };
  return (database.empty() || same(n.database, database)) && same(n.owner, owner) && same(n.table, table);
}

// "gis.roads r" gives "gis.roads"; without a blank, find answers npos and the whole name is kept.
U table_without_alias(const U& written) { return written.substr(0, written.find(u' ')); }
U current_user(DB_INSTANCE* inst) { return vyr::core::wstr(inst->current_user); }

// Every layer's shapes are in its business table: its rows are keyed by the row-id
// column, whatever its flags.
constexpr int32_t kEveryLayer = -1;

const vyr::cli::AutoLogCalls& calls() {
  // The entries are matched to the fields of AutoLogCalls by position, so their order must follow
  // that type's.
  static const vyr::cli::AutoLogCalls c{record,        no_layer_query, no_rebuild,     no_layer_check,
                                        set_layer_names, parse_table,  adds_table,     equal_tables,
                                        table_without_alias, compare_names, current_user, kEveryLayer};
  return c;
}

// log_column goes to -1 because 0 is a column's valid index. Only the stream's fields are reset;
// no log file is closed here.
void detach(DB_STREAM* s) {
  s->auto_log = 0;
  s->auto_log_file = 0;
  s->log_column = -1;
}

// A log file attached without a described id column would stay empty: it is refused.
int keyed_by_a_column(DB_STREAM* s) {
  // With three described columns, 0 to 2 are accepted; -1 or 3 detaches the log.
  if (s->auto_log && s->log_column >= 0 && s->log_column < s->column_count) return 0;
  detach(s);
  return QO_COLUMN_NOEXIST;
}

}  // namespace

int db_stream_set_auto_log(DB_STREAM* s, int32_t log_descriptor) {
  // Whatever follows, the log file attached before is let go first.
  detach(s);
  if (s->layer_query) return db_layer_query_open_log(s, log_descriptor);
  // The shared code may have filled some of the fields before it failed, so they are reset again.
  if (int rc = vyr::cli::db_stream_set_auto_log(s, log_descriptor, calls())) {
    detach(s);
    return rc;
  }
  return keyed_by_a_column(s);
}

int db_stream_open_auto_log(DB_STREAM* s, int32_t log_descriptor) {
  if (s->layer_query) return db_layer_query_open_log(s, log_descriptor);
  // The id column is looked for among the described columns, so the stream must have them by now.
  if (s->column_count <= 0 || !s->columns) {
    detach(s);
    return QO_OPERATION_NOT_AVAILABLE;
  }
  // Opening the same log again keeps the attachment and its column; for this reason nothing is
  // detached at the top, unlike in the set function.
  if (s->auto_log && s->auto_log_file == log_descriptor) return 0;
  if (int rc = vyr::cli::db_stream_open_auto_log(s, log_descriptor, calls())) {
    detach(s);
    return rc;
  }
  return keyed_by_a_column(s);
}

int db_stream_log_fetched_row(DB_STREAM* s, void** values, int16_t* indicators) {
  // A stream without a log answers 0, so the call can be made for every fetched row.
  if (!s->auto_log) return 0;
  int64_t id = 0;
  if (int rc = vyr::cli::db_stream_read_log_id(s, s->statement, values, indicators, 0, &id, calls())) return rc;
  return vyr::cli::db_stream_log_row(s, id);
}

int db_stream_inserted_log_id(DB_STREAM* s, int32_t log_descriptor, const int16_t* indicators, void* const* values,
                              int64_t* id) {
  *id = 0;
  const InsertState* ins = s->insert;
  if (!ins) return QO_STREAM_NOT_PREPARED;
  DB_LOGFILE_INFO log{};
  if (int rc = DB_log_get_by_fdes(s->common.instance, log_descriptor, &log)) return rc;
  // A log kept on a user column names its own key; any other uses the row-id column of its
  // registration.
  const VYRWCHAR* key = (log.flags & DB_LOG_USER_COLUMN) ? log.column_name : log.reginfo.rowid_column;
  for (size_t i = 0; key && key[0] && i < ins->defs.size(); ++i) {
    if (vyr::core::wcasecmp(ins->defs[i].name, key) != 0) continue;
    // A null value still answers 0 as the code and leaves *id at 0, so the caller must read 0 as
    // no id. The defs, indicators and values share one index.
    if (indicators[i] != DB_IND_NULL && values[i]) *id = vyr::cli::db_edit_row_id_value(ins->defs[i], values[i]);
    return 0;
  }
  return QO_LOG_NO_ROWID_COLUMN;
}

// Has to run before the update does: after "SET a = 2 WHERE a = 1" the same condition would no
// longer find the changed rows. On a failure ids may hold part of the rows.
int db_stream_rows_to_update_ids(DB_STREAM* s, int32_t log_descriptor, std::vector<int64_t>* ids) {
  ids->clear();
  const UpdateState* u = s->update;
  // An update of one row by its id is answered by db_stream_updated_row_log_id instead.
  if (!u || u->by_row) return QO_NOT_SET_UP;
  if (u->archiving) return QO_FUNCTION_NOT_SUPPORTED;
  DB_LOGFILE_INFO log{};
  if (int rc = DB_log_get_by_fdes(s->common.instance, log_descriptor, &log)) return rc;
  const U key = vyr::core::wstr((log.flags & DB_LOG_USER_COLUMN) ? log.column_name : log.reginfo.rowid_column);
  // The key is written into the statement text, so it has to be a plain name.
  if (key.empty() || !db_plain_name(key)) return QO_LOG_NO_ROWID_COLUMN;
  QueryText text;
  text += u"SELECT " + key + u" FROM " + u->table;
  if (!u->where.empty()) {
    text += u" WHERE (";
    if (int rc = text.fragment(u->where)) return rc;
    text += u")";
  }
  MarkerValues bound;
  // The condition's markers take the values of the stream's own parameters, so these must be set
  // before the call.
  if (int rc = db_parameter_marker_values(s->parameter_count, s->parameter_types,
                                          static_cast<const DB_PARAM_VALUE*>(s->parameter_values), false, &bound.user))
    return rc;
  DB_INSTANCE* inst = s->common.instance;
  vyr::odbc::CliCursor c;
  SQLRETURN r = c.allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r)) r = c.prepareStatementText(text.text());
  if (!SQL_SUCCEEDED(r)) return db_stream_statement_failure(s, c, StreamPhase::kPrepare);
  if (int rc = db_bind_query_markers(&c, text.markers(), &bound))
    return rc == QO_DB_IO_ERROR ? db_stream_statement_failure(s, c, StreamPhase::kBind) : rc;
  r = c.executeBound();
  if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) return db_stream_statement_failure(s, c, StreamPhase::kExecute);
  // If the execution already answered SQL_NO_DATA, the loop is skipped and r reaches the last test
  // unchanged, giving an empty list and 0.
  for (r = SQL_SUCCEEDED(r) ? c.fetchRow() : r; SQL_SUCCEEDED(r); r = c.fetchRow()) {
    SQLBIGINT id = 0;
    SQLLEN got = 0;
    if (!SQL_SUCCEEDED(c.getPiece(1, SQL_C_SBIGINT, &id, sizeof id, &got)))
      return db_stream_statement_failure(s, c, StreamPhase::kFetch);
    // Null and 0 ids are left out, 0 being what the insert and single-row functions start from as
    // no id.
    if (got != SQL_NULL_DATA && id != 0) ids->push_back(int64_t(id));
  }
  // The loop ends on the last row and on a failure alike; only SQL_NO_DATA means that all rows
  // were read.
  if (r != SQL_NO_DATA) return db_stream_statement_failure(s, c, StreamPhase::kFetch);
  return 0;
}

int db_stream_updated_row_log_id(DB_STREAM* s, int32_t log_descriptor, void* const* values, int64_t* id) {
  *id = 0;
  const UpdateState* u = s->update;
  if (!u || !u->by_row || !u->buffers_set) return QO_NOT_SET_UP;
  DB_LOGFILE_INFO log{};
  if (int rc = DB_log_get_by_fdes(s->common.instance, log_descriptor, &log)) return rc;
  const VYRWCHAR* key = (log.flags & DB_LOG_USER_COLUMN) ? log.column_name : log.reginfo.rowid_column;
  // The update knows its row by the registered row-id column alone, so a log keyed by another
  // column is refused. A row_id of 0 or more is the answer itself; a negative one means the id is
  // the last bound value, values[3] for four defs.
  if (!key || !vyr::core::wequal_nocase(vyr::core::wstr(key), u->rowid_column)) return QO_LOG_NO_ROWID_COLUMN;
  *id = u->row_id >= 0 ? u->row_id : vyr::cli::db_edit_row_id_value(u->defs.back(), values[u->defs.size() - 1]);
  return 0;
}

}  // namespace vyr::informix

extern "C" int DB_stream_set_auto_log(DB_STREAM* stream, int32_t log_descriptor) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  vyr_xerr_clear(&stream->common.xerr);
  // No exception may leave through the C interface; whatever is thrown is answered as out of
  // memory.
  try {
    return vyr::informix::db_stream_set_auto_log(stream, log_descriptor);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}
