// A client's SQL text on a stream: DB_stream_prepare_sql, DB_stream_describe_sql,
// DB_stream_execute_query and DB_stream_fetch_row for plain statements, the long values
// of the current row, the last identity value and the shape column's coordinate
// reference. Layer queries, spatial filters and log files take their own roads.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "connection/mss_stream.h"
#include "catalog/mss_dbms.h"
#include "catalog/mss_name_parse.h"
#include "stream/mss_auto_log.h"
#include "stream/mss_grid_search.h"
#include "stream/mss_array_fetch.h"
#include "stream/mss_shape_values.h"
#include "stream/mss_layer_query.h"
#include "stream/mss_query_description.h"
#include "stream/mss_query_info.h"
#include "stream/mss_stream_sql.h"
#include "stream/mss_stream_xml.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/describe_sql.h"
#include "vyr/cli/stream/edit_extent.h"
#include "vyr/cli/stream/fetch_row.h"
#include "vyr/cli/stream/row_values.h"
#include "vyr/common/free_and_clear.h"
#include "vyr/core/errlog.h"
#include "vyr/shape/errors.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend_api.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"
#include "vyr/raster_column_record.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/feature.h"

namespace vyr::sqlserver {

namespace {

// Counts the first try too. When the connection is lost on runs 1 and 2, DB_stream_prepare_sql
// reconnects after each; when run 3 loses it as well, the error goes to the caller without another
// reconnect.
constexpr int kPrepareRuns = 3;
constexpr char16_t kVersionCall[] = u"[set_current_version] @version_name";

using vyr::common::db_free_and_clear;



// Prepares the text in the stream's main slot. It ends in one of three states: prepared on the
// cursor, stored in statement_text for db_execute_sql to run directly, or already run here. Every
// path resets the cursor before preparing, so DB_stream_prepare_sql can call this again after a
// reconnect.
int prepare_steps(DB_STREAM* s, const std::u16string& text) {
  // The branches below choose by xerr.dbms_code, so a code left by an earlier call must not still
  // be there.
  vyr_xerr_clear(&s->common.xerr);
  DB_INSTANCE* inst = s->common.instance;
  vyr::odbc::CliCursor* c = db_stream_statement(s, kStmtMain);
  if (!c) return QO_OUT_OF_MEMORY;
  // Parameter types go in as one flat list of type and size in turn: two parameters give four
  // entries, type 0, size 0, type 1, size 1. This path returns the prepare's error as it is and
  // has none of the fallbacks below.
  if (s->parameter_count > 0) {
    std::vector<int32_t> pairs;
    for (int16_t i = 0; i < s->parameter_count; ++i) {
      pairs.push_back(s->parameter_types[i].type);
      pairs.push_back(s->parameter_types[i].size);
    }
    c->reset();
    int rc = c->openAndPrepareWithParams(inst, s, text, s->parameter_count, pairs.data(), kCursorAutocommit);
    if (rc != 0) return rc;
    return db_stream_take_described_columns(s, c);
  }
  c->reset();
  int rc = c->prepare(inst, s, text, kCursorDefault);
  if (rc != 0) {
    // Taken before any reset or further call on the stream can change the error record.
    const int32_t native = s->common.xerr.dbms_code;
    const bool version_call = text.find(kVersionCall) != std::u16string::npos;
    if (native == 11519 || native == 11528) {
      // The DBMS cannot prepare it: run it directly at execution.
      c->reset();
      // A text kept by an earlier prepare is released first, as the stream owns only one.
      db_free_and_clear(s->statement_text);
      // The extra unit holds the terminator: a text of 8 characters takes 9 VYRWCHAR units.
      s->statement_text = static_cast<VYRWCHAR*>(std::malloc((text.size() + 1) * sizeof(VYRWCHAR)));
      if (!s->statement_text) return QO_OUT_OF_MEMORY;
      std::memcpy(s->statement_text, text.c_str(), (text.size() + 1) * sizeof(VYRWCHAR));
      // Set only once the copy exists, because db_execute_sql reads statement_text whenever this
      // flag is on.
      s->statement_direct = 1;
      return 0;
    }
    // These statements are run at once, during the prepare, on an autocommit cursor. Code 537
    // counts only when the text holds the set_current_version call; with other text it is returned
    // as an error.
    if ((native == 537 && version_call) || native == 40530) {
      c->reset();
      rc = db_open_cursor(c, inst, s, kCursorAutocommit);
      if (rc == 0) rc = c->executeImmediate(inst, text);
      if (rc == 0) c->reset();
      return rc;
    }
    return rc;
  }
  // A prepare that succeeds is followed by the describe, whose columns decide in db_execute_sql
  // whether the statement runs at execution or at the first fetch.
  rc = db_stream_take_described_columns(s, c);
  // The statement returns no columns, so it is prepared again with another cursor kind. The
  // version call keeps the default kind; other text tries the primary keyset kind, and if that
  // prepare fails the default kind is the last resort and its result is the one returned.
  if (rc == QO_NOTHING_TO_DESCRIBE) {
    const bool version_call = text.find(kVersionCall) != std::u16string::npos;
    c->reset();
    rc = c->prepare(inst, s, text, version_call ? kCursorDefault : kCursorPrimaryKeyset);
    if (rc == 0) return 0;
    c->reset();
    return c->prepare(inst, s, text, kCursorDefault);
  }
  return rc;
}

}  // namespace

namespace {

// A statement without columns runs here, as no fetch will follow to run it. One with columns is
// only set up here: db_fetch_attr_row_next runs it at the first fetch, so errors of its execution
// appear there and not from this call.
int db_execute_sql(DB_STREAM* s, vyr::odbc::CliCursor* c) {
  if (s->column_count == 0 && s->described_count == 0) {
    if (s->statement_direct) {
      // The copy comes first because the stream's own text is freed before the statement runs.
      const std::u16string text = vyr::core::wstr(s->statement_text);
      // The flag and the text are dropped together, so a stored text is run once and the flag
      // never stands without its text.
      s->statement_direct = 0;
      db_free_and_clear(s->statement_text);
      int rc = db_execute_direct(s->common.instance, text, true, 1);
      // The direct run takes the instance and not the stream, so its error is copied to the
      // stream, where the caller of a stream function looks for it.
      if (rc != 0) db_stream_copy_instance_xerr(s->common.instance, s);
      return rc;
    }
    int rc = c->execute();
    if (rc != 0)
      MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, "db_execute_sql Execute Error (%d).\n",
                       s->common.xerr.dbms_code);
    return rc;
  }
  s->rowset_size = db_stream_rowset_size(s);
  // Zero is what tells db_fetch_attr_row_next to execute, so executing a stream again starts its
  // rows from the beginning.
  s->fetch_count = 0;
  return 0;
}

// The next row of the statement: the first step runs it. Fetch kinds 4 and 11 read
// their rows elsewhere.
int db_fetch_attr_row_next(DB_STREAM* s, vyr::odbc::CliCursor* c) {
  if (s->fetch_kind == 4 || s->fetch_kind == 11) return QO_NO_MORE_ROWS;
  // The count grows only on success. After three rows it is 3 and the cursor just moves on; if the
  // first step fails it stays 0 and the next call executes again.
  int rc = s->fetch_count == 0 ? c->executeRowset(s->rowset_size) : c->fetch();
  if (rc == 0) ++s->fetch_count;
  return rc;
}

// Shared by the streams of the whole process, not kept per stream. Null until a reader is set.
DbRasterValueReader g_raster_value_reader = nullptr;

// A raster column's value is the raster value record; ST_Raster values are read by the
// raster folder.
int read_raster_value(DB_STREAM* s, vyr::odbc::CliCursor* c, int16_t column, QO_RASTERATTR* value, int* null) {
  if (g_raster_value_reader) return g_raster_value_reader(s, c, column, value, null);
  // Only the integer id is read on this path, so the record must not show bands from an earlier
  // row.
  value->band_count = 0;
  return c->getInt(column, null, &value->raster_id);
}

}  // namespace

void db_stream_set_raster_value_reader(DbRasterValueReader reader) { g_raster_value_reader = reader; }

namespace {

// One row of the statement in the caller's buffers; *shape_null, *feature_id and
// *row_srid tell about the shape column (a binary layer's holds the feature id).
int db_fetch_attr_row(DB_STREAM* s, vyr::odbc::CliCursor* c, void** values, int16_t* indicators, int16_t* shape_null,
                      int64_t* feature_id, int32_t* row_srid) {
  vyr_xerr_clear(&s->common.xerr);
  *shape_null = 1;
  *feature_id = 0;
  *row_srid = -1;
  // Any failure, the end of the rows included, returns with the shape marked null, feature id 0
  // and reference -1, and leaves the caller's buffers untouched.
  if (int rc = db_fetch_attr_row_next(s, c)) return rc;
  return db_stream_read_row_columns(s, c, s->column_count, false, values, indicators, shape_null, feature_id,
                                    row_srid);
}

}  // namespace

namespace {

// A layer query's shape read behind the caller's columns, and the record it goes into.
bool layer_query_shape(DB_STREAM* s, int16_t* hidden, COMPRESSED_FEATURE** shape) {
  // Without a layer query the outputs are not written, so the caller may use them only after true.
  MssLayerSql* q = db_stream_layer_sql(s);
  if (!q) return false;
  *hidden = db_stream_appended_shape_column(s, *q);
  *shape = &q->hidden_shape;
  return true;
}

// Gives the slot as it stands, which may be null; made_main_statement creates the statement when
// there is none.
vyr::odbc::CliCursor* main_statement(DB_STREAM* s) { return s->statements[kStmtMain]; }

vyr::cli::LayerQueryTables* layer_query_tables(DB_STREAM* s) { return db_stream_layer_sql(s); }

void mark_layer_columns(DB_STREAM* s, int16_t n, DB_COLUMN_DEF* list) {
  db_stream_mark_column_roles(s, n, nullptr, s->common.desc_entry, list);
  db_stream_mark_xml_described(s, n, list);
}

// A database name is used only together with an owner. Table roads, owner dbo and database gis
// give gis.dbo.roads; without the owner the result is plain roads, even with the database filled
// in.
std::u16string registration_table(const DB_REGINFO& reg) {
  std::u16string table = vyr::core::wstr(reg.table_name);
  if (reg.owner[0]) table = vyr::core::wstr(reg.owner) + u"." + table;
  if (reg.owner[0] && reg.database_name[0]) table = vyr::core::wstr(reg.database_name) + u"." + table;
  return table;
}

// The shared describe code calls back through this table. Entries are matched by position, so
// their order must follow the struct's declaration; the same holds for the two tables below.
const vyr::cli::DescribeSqlCalls kDescribeSql{db_stream_record,   layer_query_tables, db_stream_describe_layer_query,
                                              main_statement,     mark_layer_columns, db_compare_names,
                                              db_current_user_name, registration_table};

bool has_layer_query(DB_STREAM* s) { return db_stream_layer_sql(s) != nullptr; }
bool keyset_active(DB_STREAM* s) { return s->query_info->keyset.active; }
vyr::odbc::CliCursor* made_main_statement(DB_STREAM* s) { return db_stream_statement(s, kStmtMain); }

// Meant for streams with a layer query: the state is used without a null test, so has_layer_query
// has to hold first.
int ready_layer_query(DB_STREAM* s) {
  if (int rc = db_stream_append_filter_shape(s)) return rc;
  // A statement the describe cache described is prepared now, without a describe.
  MssLayerSql* q = db_stream_layer_sql(s);
  if (q->prepare_deferred) {
    if (int rc = db_stream_prepare_query_late(s, *q)) return rc;
    // Cleared only after the late prepare succeeds, so a failed one is tried again at the next
    // execution.
    q->prepare_deferred = false;
  }
  return 0;
}

const vyr::cli::ExecuteQueryCalls kExecuteQuery{db_stream_record,       has_layer_query,           keyset_active,
                                                db_stream_open_auto_log, db_stream_follow_state,   db_stream_uses_grid_search,
                                                db_stream_grid_search,  made_main_statement,       db_stream_bind_layer_params,
                                                ready_layer_query,      db_execute_sql};

const vyr::cli::FetchRowCalls kFetchRow{db_stream_record,
                                        db_stream_uses_grid_search,
                                        db_stream_grid_fetch_row,
                                        db_array_fetch,
                                        main_statement,
                                        layer_query_shape,
                                        db_fetch_attr_row,
                                        db_stream_read_layer_shape,
                                        db_stream_filter_row,
                                        db_stream_read_log_id,
                                        db_stream_log_row};

}  // namespace

namespace {

// The shape, raster and XML columns of a stream's row as SQL Server keeps them: a layer
// query's shape through its assembly, a native layer's value, else a binary layer's
// feature id; the raster folder's reader; the stream's XML state.
class MssRowColumns final : public vyr::cli::RowColumnReader {
 public:
  explicit MssRowColumns(DB_STREAM* s) : s_(s) {}
  int read_shape(vyr::odbc::CliCursor* c, int16_t i, int16_t n, void* v, int* null, int16_t* shape_null,
                 int64_t* feature_id, int32_t* row_srid) override {
    int rc = 0;
    // A layer query is tested before the layer's storage flags, so its shape goes through the
    // assembly for every storage type. This reader takes the position i, while the direct column
    // reads below take the statement column n.
    if (db_stream_layer_sql(s_)) {
      rc = db_stream_read_layer_shape(s_, c, i, static_cast<COMPRESSED_FEATURE*>(v), shape_null);
      *null = *shape_null == DB_IND_NULL ? 1 : 0;
      // The row's feature id is its shape's.
      if (rc == 0 && !*null) *feature_id = static_cast<COMPRESSED_FEATURE*>(v)->fid;
      return rc;
    }
    const QO_LAYER* layer = s_->common.layer;
    if (layer && (layer->eflags & (QO_STORAGE_GEOMETRY_TYPE | QO_STORAGE_GEOGRAPHY_TYPE))) {
      rc = db_stream_read_shape_column(s_, c, n, static_cast<COMPRESSED_FEATURE*>(v), null, row_srid);
    } else {
      // A null column leaves *feature_id as the caller set it, which is 0 when the row comes
      // through db_fetch_attr_row.
      int64_t fid = 0;
      rc = c->getInt64(n, null, &fid);
      if (rc == 0 && !*null) *feature_id = fid;
    }
    *shape_null = *null ? 1 : 0;
    return rc;
  }
  int read_raster(vyr::odbc::CliCursor* c, int16_t n, QO_RASTERATTR* value, int* null) override {
    return read_raster_value(s_, c, n, value, null);
  }
  int read_xml(vyr::odbc::CliCursor* c, int16_t i, int16_t n, DB_BLOB_VALUE* value, int* null) override {
    // A document by its id, or a native XML value.
    const MssStreamXmlHooks* xml = db_stream_xml_hooks(s_);
    // Without hooks, or without this one, the result is 1 and neither value nor null is written.
    if (xml && xml->fetch_value) return xml->fetch_value(s_, c, i, n, value, null);
    return 1;
  }

 private:
  DB_STREAM* s_;
};

}  // namespace

// The count may be smaller than the stream's column_count; both are passed on, the first as the
// number of columns to read. The reader object lives for this one row and only borrows the stream.
int db_stream_read_row_columns(DB_STREAM* s, vyr::odbc::CliCursor* c, int16_t count, bool skip_shape, void** values,
                               int16_t* indicators, int16_t* shape_null, int64_t* feature_id, int32_t* row_srid) {
  MssRowColumns reader(s);
  return vyr::cli::db_read_row_columns(reader, s->common.instance, c, s->columns, s->column_count,
                                       s->column_sql_types, count, skip_shape, values, indicators, shape_null,
                                       feature_id, row_srid);
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_stream_prepare_sql(DB_STREAM* stream, const VYRWCHAR* sql, int32_t) {
  if (!stream || !sql || !stream->common.instance) return QO_INVALID_POINTER;
  const std::u16string text = vyr::core::wstr(sql);
  int rc = 0;
  for (int run = 1; run <= kPrepareRuns; ++run) {
    rc = prepare_steps(stream, text);
    if (rc != QO_DB_CONNECTION_LOST || run == kPrepareRuns) break;
    // A failed reconnect returns its own code in place of the lost connection's, and no further
    // run is made.
    if (int r = db_reconnect(stream->common.instance)) return r;
  }
  return rc;
}

int DB_stream_describe_sql(DB_STREAM* s, const DB_REGINFO* registration, int16_t* count, DB_COLUMN_DEF** defs,
                           QO_LAYER*** layers, int32_t** spatial_kinds) {
  return vyr::cli::db_stream_describe_sql(s, registration, count, defs, layers, spatial_kinds, kDescribeSql);
}

int DB_stream_execute_query(DB_STREAM* s, int32_t log_descriptor, int32_t, const DB_STATE_SELECT* state_select,
                            void** values) {
  return vyr::cli::db_stream_execute_query(s, log_descriptor, state_select, values, kExecuteQuery);
}

int DB_stream_fetch_row(DB_STREAM* s, int32_t, void** values, int16_t* indicators, int32_t* filter_results,
                        int64_t* row_id) {
  return vyr::cli::db_stream_fetch_row(s, values, indicators, filter_results, row_id, kFetchRow);
}

int DB_stream_get_blob_segment(DB_STREAM* s, int16_t column, int32_t size, int32_t* length, void* buffer) {
  if (!s || !length) return QO_INVALID_POINTER;
  s->common.xerr.code = 0;
  // A grid search's rows are on its own statement, the query's columns first.
  const bool grid = db_stream_uses_grid_search(s);
  // Only the two business kinds of grid search carry the query's columns, so for other kinds there
  // is no caller's column to read a long value from.
  if (grid && s->fetch_kind != kGridKindBusiness && s->fetch_kind != kGridKindPointsBusiness)
    return QO_INVALID_COLUMN_TYPE;
  vyr::odbc::CliCursor* c = s->statements[grid ? kStmtIndex1 : kStmtMain];
  if (!c) return QO_NO_MORE_ROWS;
  int null = 0;
  // The caller counts columns from 0 and the cursor from 1, so column 0 is read as 1. The null
  // flag stays here and is not reported separately.
  return c->getBlobSegment(static_cast<int16_t>(column + 1), size, &null, length, buffer);
}

int DB_stream_get_last_aincr_id(DB_STREAM* s, int64_t* id) {
  if (!s || !id) return QO_INVALID_POINTER;
  *id = 0;
  // A cursor of its own leaves the stream's statement and its current row alone.
  vyr::odbc::CliCursor c;
  // @@IDENTITY is the session's last identity value, whichever table it came from, a trigger's
  // insert included. The server types it as numeric, hence the cast for a 64-bit read.
  int rc = c.prepare(s->common.instance, nullptr, u"SELECT CAST(@@IDENTITY as BIGINT)", kCursorPrimary);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  int null = 0;
  int64_t value = 0;
  // It is NULL when the session has made no identity value; the caller then gets 0 and success.
  if (c.getInt64(1, &null, &value) == 0 && !null) *id = value;
  return 0;
}

int DB_stream_set_coordref(DB_STREAM* s, int16_t column, KxCoordRef* coordref) {
  return vyr::cli::db_stream_set_coordref(s, column, coordref);
}

}  // extern "C"
