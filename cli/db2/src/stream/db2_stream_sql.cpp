// A client's SQL text on a DB2 stream: prepared on the primary connection, described,
// executed (again, with the parameters' current values, without a new prepare) and
// fetched a row at a time. Fixed-size columns are bound; long values are read whole with
// SQLGetData into buffers that grow to the value, the row carrying the first piece and
// DB_stream_get_blob_segment the rest.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "connection/db2_spatial_statements.h"
#include "catalog/db2_describe_types.h"
#include "catalog/db2_names.h"
#include "catalog/db2_srids.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "connection/db2_session_stats.h"
#include "statement/db2_describe.h"
#include "stream/db2_fetched_shape.h"
#include "stream/db2_stream.h"
#include "stream/db2_stream_parts.h"
#include "stream/db2_stream_rasters.h"
#include "stream/db2_layer_query_follow.h"
#include "stream/db2_layer_query_xml.h"
#include "stream/db2_lineage_texts.h"
#include "stream/db2_stream_sql.h"
#include "vyr/cli/stream/filter_row.h"
#include "vyr/cli/connection/sqlstate_names.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/auto_log.h"
#include "vyr/cli/stream/describe_sql.h"
#include "vyr/cli/stream/edit_extent.h"
#include "vyr/cli/stream/edit_values.h"
#include "vyr/cli/stream/row_values.h"
#include "vyr/cli/stream/shape_transfer.h"
#include "vyr/cli/stream/stream_life.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/shape.h"

namespace vyr::db2::sql_text {

namespace {

// Long values are read into buffers of these sizes first, grown when a value is longer.
constexpr int32_t kLongBuffer = 1000000;
constexpr int32_t kShapeBuffer = 1048577;
// DB2's SQL types of long values as parameters.
constexpr SQLSMALLINT kSqlBlob = -98;

// One result column's fetch state.
struct FetchColumn {
  SQLSMALLINT c_type = 0;
  int32_t element = 0;      // the caller's piece: what the describe gave
  bool long_value = false;  // read with SQLGetData, whole
  bool wide = false;
  std::vector<unsigned char> data;
  SQLLEN indicator = 0;
  int32_t offset = 0;  // where the next blob segment starts
};

// The statement's fetch state, a part of the stream released with it.
struct FetchState {
  FetchState() = default;
  FetchState(const FetchState&) = delete;
  FetchState& operator=(const FetchState&) = delete;
  ~FetchState() {
    if (own_shape) KxShapeFree(own_shape);
  }
  std::vector<FetchColumn> columns;
  bool executed = false;  // the next execution runs the statement again
  bool finished = false;  // the last fetch found no more rows
  int32_t failure = 0;    // the failure that freed the statement, answered again
  std::vector<SQL_TIMESTAMP_STRUCT> stamps;
  std::vector<SQLLEN> indicators;
  // A layer query: its record, the markers of the statement prepared (in text order),
  // whether the execution's completion ran, the result columns of a shape and a row id
  // behind the caller's, the shape record of a hidden shape, the engine's marker values.
  std::unique_ptr<Db2LayerQuery> layer;
  std::vector<Db2Marker> markers;
  bool completed = false;
  int16_t hidden_shape = -1;
  int16_t hidden_rowid = -1;
  COMPRESSED_FEATURE* own_shape = nullptr;
  int64_t last_shape_id = -1;  // the feature whose shape the record holds
  std::vector<int32_t> marker_ints;
  std::vector<int64_t> marker_bigints;
  std::vector<SQLLEN> marker_indicators;
};

FetchState* fetch_state(DB_STREAM* s) {
  return static_cast<FetchState*>(s->parts[size_t(Db2StreamPart::kFetchBuffers)]);
}

void release_fetch_state(DB_STREAM* s, int32_t, int32_t) {
  delete fetch_state(s);
  s->parts[size_t(Db2StreamPart::kFetchBuffers)] = nullptr;
}

const Db2StreamPartRegistration kFetchRelease(Db2StreamPart::kFetchBuffers, release_fetch_state);

FetchState* made_fetch_state(DB_STREAM* s) {
  if (FetchState* f = fetch_state(s)) return f;
  auto* f = new (std::nothrow) FetchState();
  s->parts[size_t(Db2StreamPart::kFetchBuffers)] = f;
  return f;
}

vyr::odbc::CliCursor* statement(DB_STREAM* s) { return s->query.own.statement.get(); }

void clear_errors(DB_STREAM* s) {
  vyr_xerr_clear(&s->common.xerr);
  db_instance_xerr_clear(s->common.instance);
}

DB_CLI_ERROR diagnostic(DB_STREAM* s, vyr::odbc::CliCursor* c, SQLRETURN r) {
  DB_CLI_ERROR record{};
  db_cli_get_diag_record(&record, s->common.instance, c ? c->statement() : SQL_NULL_HSTMT, int32_t(r));
  return record;
}

std::string state_of(const DB_CLI_ERROR& record) { return vyr::core::narrow(record.sqlstate); }

bool syntax_state(const std::string& state) { return vyr::cli::db_sqlstate_is(state.c_str(), "37000"); }

// The failure of the stream's statement: its record the stream's extended error with
// the product code, the statement freed.
int statement_failure(DB_STREAM* s, const DB_CLI_ERROR& record, int code) {
  db_cli_set_stream_xerr(s, record);
  s->common.xerr.code = code;
  s->query.own.statement.reset();
  if (FetchState* f = fetch_state(s)) f->failure = code;
  return code;
}

bool is_long_client_type(int32_t type) { return type == DB_CT_BLOB || type == DB_CT_CLOB || type == DB_CT_NCLOB; }

// Prepares the text as the stream's query statement.
// Only the statement is replaced: what the stream keeps of its query stays.
int prepare_statement(DB_STREAM* s, std::u16string_view text) {
  db_spatial_statement_keep(s);
  s->query.own.statement.reset();
  DB_INSTANCE* inst = s->common.instance;
  auto c = std::make_unique<vyr::odbc::CliCursor>();
  SQLRETURN r = c->allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r)) r = c->prepareStatementText(text);
  if (SQL_SUCCEEDED(r)) {
    s->query.own.statement = std::move(c);
    return 0;
  }
  const DB_CLI_ERROR record = diagnostic(s, c.get(), r);
  const std::string state = state_of(record);
  // What the client wrote wrong is its answer; the stream's error stays empty.
  if (state == "42S02") return QO_TABLE_NOEXIST;
  if (state == "42502" || state == "42501") return QO_NO_PERMISSIONS;
  if (state == "42S22") return QO_COLUMN_NOEXIST;
  if (syntax_state(state) || state == "42601" || state == "42707") return QO_SQL_SYNTAX_ERROR;
  db_cli_set_stream_xerr(s, record);
  return QO_DB_IO_ERROR;
}

void forget_query(DB_STREAM* s) {
  db_spatial_statement_keep(s);
  s->query.own.statement.reset();
  s->auto_log = 0;  // a new statement attaches its log file again
  release_fetch_state(s, 0, 0);
  s->column_count = 0;
  s->columns = nullptr;
  s->shape_column = -1;
}

int prepare_sql(DB_STREAM* s, std::u16string_view text) {
  forget_query(s);
  db_layer_query_xml_release(s);
  // A session trace's pseudo statements run as a harmless query.
  std::u16string sql(text);
  if (int rc = db_session_trace_command(s->common.instance, &sql)) return rc;
  return prepare_statement(s, sql);
}

vyr::cli::StreamRecord* record(DB_STREAM* s) { return s; }
vyr::cli::LayerQueryTables* no_layer_query(DB_STREAM*) { return nullptr; }
int no_layer_describe(DB_STREAM*, int16_t*, DB_COLUMN_DEF**, QO_LAYER***) { return QO_NOTHING_TO_DESCRIBE; }
vyr::odbc::CliCursor* main_statement(DB_STREAM* s) { return statement(s); }
void no_marks(DB_STREAM*, int16_t, DB_COLUMN_DEF*) {}
int compare_names(const DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) { return db_compare_names(a, b); }
std::u16string current_user(DB_INSTANCE* inst) { return vyr::core::wstr(inst->current_user); }

std::u16string registration_table(const DB_REGINFO& reg) {
  std::u16string table = vyr::core::wstr(reg.table_name);
  if (reg.owner[0]) table = vyr::core::wstr(reg.owner) + u"." + table;
  if (reg.owner[0] && reg.database_name[0]) table = vyr::core::wstr(reg.database_name) + u"." + table;
  return table;
}

const vyr::cli::DescribeSqlCalls kDescribeSql{record,   no_layer_query, no_layer_describe, main_statement,
                                              no_marks, compare_names,  current_user,      registration_table};

int describe_sql(DB_STREAM* s, const DB_REGINFO* registration, int16_t* count, DB_COLUMN_DEF** defs,
                 QO_LAYER*** layers, int32_t** kinds) {
  clear_errors(s);
  *count = 0;
  *defs = nullptr;
  if (kinds) *kinds = nullptr;
  s->column_count = 0;
  s->columns = nullptr;
  vyr::odbc::CliCursor* c = statement(s);
  if (!c) return QO_NOTHING_TO_DESCRIBE;
  Db2Described described;
  if (int rc = db_describe_select(s->common.instance, s, c, &described)) return rc;
  const size_t n = described.defs.size();
  auto* lengths = static_cast<int32_t*>(std::malloc(n * sizeof(int32_t)));
  auto* types = static_cast<int16_t*>(std::malloc(n * sizeof(int16_t)));
  auto* list = static_cast<DB_COLUMN_DEF*>(std::malloc(n * sizeof(DB_COLUMN_DEF)));
  if (!lengths || !types || !list) {
    std::free(lengths);
    std::free(types);
    std::free(list);
    return QO_OUT_OF_MEMORY;
  }
  std::memcpy(lengths, described.lengths.data(), n * sizeof(int32_t));
  std::memcpy(types, described.types.data(), n * sizeof(int16_t));
  std::memcpy(list, described.defs.data(), n * sizeof(DB_COLUMN_DEF));
  std::free(s->buffer_lengths);
  std::free(s->buffer_types);
  s->buffer_lengths = lengths;
  s->buffer_types = types;
  s->described_columns = int32_t(n);
  s->described_count = int16_t(n);
  // A layer query reads its layer's shape as VyrPoints at the position it wrote it.
  if (const FetchState* f = fetch_state(s); f && f->layer && f->layer->shape_column >= 0 &&
                                           size_t(f->layer->shape_column) < n) {
    DB_COLUMN_DEF& d = list[f->layer->shape_column];
    d.type = DB_CT_SHAPE;
    d.size = 0;
    d.decimal_digits = 0;
  }
  db_layer_query_xml_mark(s, int16_t(n), list);
  int rc = vyr::cli::db_stream_take_column_list(s, registration, int16_t(n), list, count, defs, layers, nullptr,
                                                kDescribeSql);
  if (rc == 0 && kinds) *kinds = s->spatial_kinds;
  return rc;
}

// The caller's parameters by client type at markers `first` and following; the values
// are bound by address, so a re-execution sends their current contents.
// The caller's parameter `index` at each marker number given.
using ParameterMarkers = std::vector<std::pair<int16_t, SQLUSMALLINT>>;

int bind_parameter_markers(DB_STREAM* s, vyr::odbc::CliCursor* c, FetchState* f, const ParameterMarkers& at) {
  const int16_t n = s->parameter_count;
  if (at.empty()) return 0;
  DB_INSTANCE* inst = s->common.instance;
  if (n <= 0 || !s->parameter_types || !s->parameter_values) return QO_INVALID_POINTER;
  const auto* values = static_cast<const DB_PARAM_VALUE*>(s->parameter_values);
  f->stamps.assign(size_t(n), SQL_TIMESTAMP_STRUCT{});
  f->indicators.assign(size_t(n), 0);
  for (const auto& [i, number] : at) {
    if (i < 0 || i >= n) return QO_INVALID_PARAM_VALUE;
    const DB_INPUT_DESC& d = s->parameter_types[i];
    const DB_PARAM_VALUE& v = values[i];
    const bool null = v.indicator == DB_IND_NULL || !v.value;
    SQLLEN& ind = f->indicators[size_t(i)];
    ind = null ? SQL_NULL_DATA : 0;
    SQLSMALLINT c_type = 0, sql_type = 0;
    SQLULEN size = 0;
    SQLLEN length = d.size;
    SQLPOINTER buffer = v.value;
    switch (d.type) {
      case DB_CT_SMALLINT: c_type = SQL_C_SHORT, sql_type = SQL_SMALLINT; break;
      case DB_CT_INTEGER: c_type = SQL_C_LONG, sql_type = SQL_INTEGER; break;
      case DB_CT_FLOAT: c_type = SQL_C_FLOAT, sql_type = SQL_REAL; break;
      case DB_CT_DOUBLE: c_type = SQL_C_DOUBLE, sql_type = SQL_DOUBLE; break;
      case DB_CT_INT64: c_type = SQL_C_SBIGINT, sql_type = SQL_BIGINT; break;
      case DB_CT_STRING:
      case DB_CT_UUID:
      case DB_CT_NSTRING: {
        c_type = SQL_C_WCHAR, sql_type = SQL_VARCHAR;
        const SQLLEN bytes = null ? 0 : SQLLEN(vyr::core::wlen(static_cast<const VYRWCHAR*>(v.value))) * 2;
        size = SQLULEN(bytes);
        length = bytes;
        if (!null) ind = bytes;
        break;
      }
      case DB_CT_BLOB: {
        c_type = SQL_C_BINARY, sql_type = kSqlBlob;
        const auto* b = static_cast<const DB_BLOB_VALUE*>(v.value);
        const SQLLEN bytes = null ? 0 : b->length;
        size = SQLULEN(bytes);
        length = bytes;
        buffer = null ? nullptr : b->data;
        if (!null) ind = bytes;
        break;
      }
      case DB_CT_DATE: {
        c_type = SQL_C_TIMESTAMP, sql_type = SQL_TIMESTAMP;
        length = 16;
        SQL_TIMESTAMP_STRUCT& ts = f->stamps[size_t(i)];
        if (!null) ts = vyr::cli::db_edit_timestamp(*static_cast<const DB_DATE_VALUE*>(v.value));
        buffer = &ts;
        break;
      }
      default:
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "db_stream_set_parameter_values::Invalid column data type (%d)\n", d.type);
        return QO_INVALID_COLUMN_KIND;
    }
    const SQLRETURN r =
        c->bindParameterTo(number, c_type, sql_type, size, 0, buffer, length, &ind);
    if (SQL_SUCCEEDED(r)) continue;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_stream_set_parameter_values error (%d).\n", int(r));
    const DB_CLI_ERROR rec = diagnostic(s, c, r);
    db_cli_set_instance_xerr(inst, rec);
    db_cli_set_stream_xerr(s, rec);
    const std::string state = state_of(rec);
    const int code = state == "42S02" || state == "42704" ? QO_TABLE_NOEXIST
                     : syntax_state(state)                 ? QO_SQL_SYNTAX_ERROR
                                                          : QO_DB_IO_ERROR;
    s->common.xerr.code = code;
    return code;
  }
  return 0;
}

int bind_parameters(DB_STREAM* s, vyr::odbc::CliCursor* c, FetchState* f, SQLUSMALLINT first) {
  ParameterMarkers at;
  for (int16_t i = 0; i < s->parameter_count; ++i) at.push_back({i, SQLUSMALLINT(first + i)});
  return bind_parameter_markers(s, c, f, at);
}

// A layer query's markers in the text's order: the engine's values, then the caller's
// parameters where the client's condition holds them.
int bind_markers(DB_STREAM* s, vyr::odbc::CliCursor* c, FetchState* f) {
  const Db2LayerQuery& q = *f->layer;
  f->marker_ints.assign(f->markers.size(), 0);
  f->marker_bigints.assign(f->markers.size(), 0);
  f->marker_indicators.assign(f->markers.size(), 0);
  ParameterMarkers user;
  for (size_t i = 0; i < f->markers.size(); ++i) {
    const Db2Marker& m = f->markers[i];
    const SQLUSMALLINT number = SQLUSMALLINT(i + 1);
    SQLRETURN r = SQL_SUCCESS;
    switch (m.kind) {
      case Db2MarkerKind::kUser: user.push_back({int16_t(m.index), number}); continue;
      case Db2MarkerKind::kLogFileId:
      case Db2MarkerKind::kKeysetId:
      case Db2MarkerKind::kSrid:
        f->marker_ints[i] = m.kind == Db2MarkerKind::kLogFileId ? q.logfile_data_id
                            : m.kind == Db2MarkerKind::kKeysetId ? q.keyset_id
                                                                 : q.srid;
        r = c->bindParameterTo(number, SQL_C_SLONG, SQL_INTEGER, 0, 0, &f->marker_ints[i], sizeof(int32_t),
                               &f->marker_indicators[i]);
        break;
      case Db2MarkerKind::kLineage: {
        // The lineage predicate's value the versioned derived table asked for.
        const int32_t record = m.index / 4, value = m.index % 4;
        if (record < 0 || record >= int32_t(kLineagePredicates) || value > 2) return QO_INVALID_PARAM_VALUE;
        f->marker_bigints[i] = db_lineage_predicate(s->common.instance, Db2Lineage(record)).values[value];
        r = c->bindParameterTo(number, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &f->marker_bigints[i], sizeof(int64_t),
                               &f->marker_indicators[i]);
        break;
      }
      case Db2MarkerKind::kEnvelope:
        if (m.index < 0 || m.index > 3) return QO_INVALID_PARAM_VALUE;
        r = c->bindParameterTo(number, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, const_cast<double*>(&q.plane[m.index]),
                               sizeof(double), &f->marker_indicators[i]);
        break;
    }
    if (!SQL_SUCCEEDED(r)) return statement_failure(s, diagnostic(s, c, r), QO_DB_IO_ERROR);
  }
  return bind_parameter_markers(s, c, f, user);
}

// The result columns' fetch buffers: fixed-size columns bound, long ones read at fetch.
int bind_column(DB_STREAM* s, vyr::odbc::CliCursor* c, int16_t i, FetchColumn& col, bool shape) {
  col.wide = col.c_type == SQL_C_WCHAR;
  size_t bytes = 0;
  if (col.long_value)
    bytes = size_t(shape ? kShapeBuffer : kLongBuffer);
  else
    bytes = size_t(std::max(col.element, 1)) * (col.wide ? 2 : 1);
  col.data.assign(bytes, 0);
  if (col.long_value) return 0;
  const SQLRETURN r =
      c->bindColumnTo(SQLUSMALLINT(i + 1), col.c_type, col.data.data(), SQLLEN(col.data.size()), &col.indicator);
  if (SQL_SUCCEEDED(r)) return 0;
  MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, "db_init_attr_array Define Error (%d).\n", int(r));
  return statement_failure(s, diagnostic(s, c, r), QO_DB_IO_ERROR);
}

int bind_columns(DB_STREAM* s, vyr::odbc::CliCursor* c, FetchState* f) {
  const int16_t n = s->column_count;
  // A layer query's automatic log reads its id column right behind the caller's.
  const int16_t log_at = f->layer && f->layer->log_tables.log_column_appended ? n : int16_t(-1);
  const int16_t total = int16_t(std::max<int>({n, f->hidden_shape + 1, f->hidden_rowid + 1, log_at + 1}));
  f->columns.assign(size_t(total), FetchColumn{});
  for (int16_t i = 0; i < n; ++i) {
    const DB_COLUMN_DEF& d = s->columns[i];
    FetchColumn& col = f->columns[size_t(i)];
    col.c_type = s->buffer_types ? s->buffer_types[i] : SQL_C_BINARY;
    col.element = s->buffer_lengths ? s->buffer_lengths[i] : 0;
    if (d.type == DB_CT_DOUBLE) col.c_type = SQL_C_DOUBLE, col.element = 8;
    if (d.type == DB_CT_INT64) col.c_type = SQL_C_SBIGINT, col.element = 8;
    col.long_value = col.c_type == SQL_C_BINARY || d.type == DB_CT_CLOB || d.type == DB_CT_NCLOB || i == s->shape_column;
    if (int rc = bind_column(s, c, i, col, i == s->shape_column)) return rc;
  }
  // The columns the execution appended: the shape as VyrPoints, the row id.
  if (f->hidden_shape >= 0) {
    FetchColumn& col = f->columns[size_t(f->hidden_shape)];
    col.c_type = SQL_C_BINARY;
    col.element = kShapeBuffer;
    col.long_value = true;
    if (int rc = bind_column(s, c, f->hidden_shape, col, true)) return rc;
  }
  for (const int16_t at : {f->hidden_rowid, log_at}) {
    if (at < 0) continue;
    FetchColumn& col = f->columns[size_t(at)];
    col.c_type = SQL_C_SBIGINT;
    col.element = 8;
    if (int rc = bind_column(s, c, at, col, false)) return rc;
  }
  return 0;
}

int execute_failure(DB_STREAM* s, vyr::odbc::CliCursor* c, SQLRETURN r) {
  MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, "db_execute_sql Execute Error (%d).\n", int(r));
  const DB_CLI_ERROR record = diagnostic(s, c, r);
  const std::string state = state_of(record);
  const int code = state == "42S02" || state == "42704" ? QO_TABLE_NOEXIST
                   : state == "42710"                   ? QO_OBJECT_EXISTS
                   : syntax_state(state)                 ? QO_SQL_SYNTAX_ERROR
                                                        : QO_DB_IO_ERROR;
  return statement_failure(s, record, code);
}

// Runs the prepared statement; an open cursor DB2 still holds is closed and the
// statement run once more.
int run(DB_STREAM* s, vyr::odbc::CliCursor* c, FetchState* f) {
  f->finished = false;
  f->last_shape_id = -1;
  SQLRETURN r = c->executeBound();
  if (r == SQL_NO_DATA && s->column_count == 0) return 0;
  if (!SQL_SUCCEEDED(r)) {
    if (state_of(diagnostic(s, c, r)) != "24000") return execute_failure(s, c, r);
    (void)c->endResult();
    r = c->executeBound();
    if (r == SQL_NO_DATA && s->column_count == 0) return 0;
    if (!SQL_SUCCEEDED(r)) return execute_failure(s, c, r);
  }
  return 0;
}

// The automatic log through the shared code (vyr/cli/stream/auto_log.h): SQL text takes
// the ids from a described column or a registered layer's row id; a layer query is
// written again with the id column it lacks.
int parse_log_table(DB_INSTANCE* inst, std::u16string_view name, std::u16string_view user, vyr::cli::TableParts* out) {
  TableName parts;
  const int rc = db_parse_table_name(inst, name, user, true, &parts);
  *out = {parts.database, parts.owner, parts.table};
  return rc;
}

std::u16string log_adds_table(DB_INSTANCE* inst, int64_t registration, const std::u16string& database,
                              const std::u16string& owner) {
  return db_make_adds_table_name(inst, registration, database, owner);
}

std::u16string table_without_alias(const std::u16string& written) { return written.substr(0, written.find(u' ')); }

bool equal_log_tables(DB_INSTANCE* inst, std::u16string_view written, std::u16string_view database,
                      std::u16string_view owner, std::u16string_view table) {
  TableName n;
  if (db_parse_table_name(inst, written, vyr::core::wstr(inst->current_user), true, &n) != 0) return false;
  const auto same = [](const std::u16string& a, std::u16string_view b) {
    return db_compare_names(a.c_str(), std::u16string(b).c_str()) == 0;
  };
  return (database.empty() || same(n.database, database)) && same(n.owner, owner) && same(n.table, table);
}

// A layer query's log: its tables, and its head with the id column, prepared again (the
// execution completes it anew behind that column).
vyr::cli::LayerQueryTables* layer_log_tables(DB_STREAM* s) {
  FetchState* f = fetch_state(s);
  return f && f->layer ? &f->layer->log_tables : nullptr;
}
int rebuild_for_log(DB_STREAM* s) {
  FetchState* f = fetch_state(s);
  if (!f || !f->layer) return QO_INVALID_POINTER;
  if (int rc = db_layer_query_take_log_column(*f->layer)) return rc;
  const Db2LayerStatement st = db_layer_query_statement(*f->layer);
  if (int rc = prepare_statement(s, st.text)) return rc;
  f->markers = st.markers;
  f->completed = f->executed = false;
  s->described_count = int16_t(s->column_count + (f->layer->log_tables.log_column_appended ? 1 : 0));
  return 0;
}
int layer_check(DB_STREAM* s, const QO_LAYER* layer) {
  FetchState* f = fetch_state(s);
  return f && f->layer && layer ? db_layer_query_reads_layer(s->common.instance, *f->layer, *layer)
                                : int(QO_WRONG_LAYER_OR_TABLE);
}

void set_log_layer_names(DB_STREAM* s, const QO_LAYER* layer) {
  vyr::core::wcopy(s->table_database, vyr::cli::kStreamNameChars, vyr::core::wstr(layer->database_name));
  vyr::core::wcopy(s->table_owner, vyr::cli::kStreamNameChars, vyr::core::wstr(layer->owner));
  vyr::core::wcopy(s->table_name, vyr::cli::kStreamTableChars, vyr::core::wstr(layer->table_name));
  vyr::core::wcopy(s->spatial_column, vyr::cli::kStreamNameChars, vyr::core::wstr(layer->spatial_column));
}

// The Spatial Extender keeps the shapes in the business table: the row id keys them.
constexpr int32_t kLogNativeStorage = 0x8000000;

const vyr::cli::AutoLogCalls& auto_log_calls() {
  static const vyr::cli::AutoLogCalls c{record,          layer_log_tables, rebuild_for_log,    layer_check,
                                        set_log_layer_names, parse_log_table, log_adds_table, equal_log_tables,
                                        table_without_alias, compare_names,  current_user,     kLogNativeStorage};
  return c;
}

int execute_query(DB_STREAM* s, int32_t log_descriptor) {
  clear_errors(s);
  FetchState* f = made_fetch_state(s);
  if (!f) return QO_OUT_OF_MEMORY;
  if (log_descriptor <= 0) {
    s->auto_log = 0;
  } else {
    // A statement without a select list has no rows to log.
    if (s->column_count == 0) return QO_OPERATION_NOT_AVAILABLE;
    if (!s->auto_log || s->auto_log_file != log_descriptor)
      if (int rc = vyr::cli::db_stream_open_auto_log(s, log_descriptor, auto_log_calls())) return rc;
  }
  vyr::odbc::CliCursor* c = statement(s);
  // A statement a failure freed answers that failure until the stream is prepared anew.
  if (!c) return f->failure ? f->failure : QO_INVALID_POINTER;
  // A layer record of the statement's own reads its reference from the first row again.
  if (QO_LAYER* layer = s->common.layer; layer && layer->layer_id == -1 && layer->coordref)
    layer->coordref->srid = -1;
  if (f->layer && !f->completed) {
    // A keyset's rows are not searched by shape.
    if (s->filter_count > 0 && f->layer->keyset_id > 0) return QO_KEYSET_WITH_SPATIAL_FILTER;
    Db2LayerStatement st;
    const int16_t log_column = f->layer->log_tables.log_column_appended ? 1 : 0;
    if (int rc = db_layer_query_completion(s, *f->layer, int16_t(s->column_count + log_column), &st)) return rc;
    if (st.text != db_layer_query_statement(*f->layer).text) {
      if (int rc = db_spatial_statement_prepare(s, st.text, prepare_statement)) return rc;
      c = statement(s);
    }
    f->markers = std::move(st.markers);
    f->hidden_shape = st.hidden_shape;
    f->hidden_rowid = st.hidden_rowid;
    f->completed = true;
    f->executed = false;
  }
  const auto bind = [&] { return f->layer ? bind_markers(s, c, f) : bind_parameters(s, c, f, 1); };
  if (f->executed) {
    // Again from the first row, the parameters' current values bound anew.
    (void)c->endResult();
    if (int rc = bind()) return rc;
    return run(s, c, f);
  }
  f->executed = true;
  if (s->column_count > 0 || f->hidden_shape >= 0 || f->hidden_rowid >= 0)
    if (int rc = bind_columns(s, c, f)) return rc;
  if (int rc = bind()) return rc;
  return run(s, c, f);
}

// A long column's value whole: the first piece, then the rest into the grown buffer
// (over the first piece's terminator for text).
int read_long(DB_STREAM* s, vyr::odbc::CliCursor* c, SQLUSMALLINT n, FetchColumn& col) {
  SQLLEN got = 0;
  const SQLLEN capacity = SQLLEN(col.data.size());
  SQLRETURN r = c->getPiece(n, col.c_type, col.data.data(), capacity, &got);
  if (r == SQL_NO_DATA) got = SQL_NULL_DATA, r = SQL_SUCCESS;
  if (!SQL_SUCCEEDED(r)) return statement_failure(s, diagnostic(s, c, r), QO_DB_IO_ERROR);
  const SQLLEN terminator = col.c_type == SQL_C_BINARY ? 0 : (col.wide ? 2 : 1);
  if (r == SQL_SUCCESS_WITH_INFO && got > capacity - terminator) {
    const SQLLEN offset = capacity - terminator;
    try {
      col.data.resize(size_t(got + terminator));
    } catch (const std::bad_alloc&) {
      s->query.own.statement.reset();
      return QO_OUT_OF_MEMORY;
    }
    SQLLEN rest = 0;
    r = c->getPiece(n, col.c_type, col.data.data() + offset, SQLLEN(col.data.size()) - offset, &rest);
    if (!SQL_SUCCEEDED(r)) return statement_failure(s, diagnostic(s, c, r), QO_DB_IO_ERROR);
    got = offset + rest;
  }
  col.indicator = got == 0 ? SQL_NULL_DATA : got;
  return 0;
}

void copy_value(const DB_COLUMN_DEF& d, FetchColumn& col, void* value) {
  const bool null = col.indicator == SQL_NULL_DATA;
  col.offset = 0;
  // The shape column's value is the stream's shape record, not a buffer of the caller's.
  if (null || !value || d.type == DB_CT_SHAPE) return;
  if (is_long_client_type(d.type) || (col.c_type == SQL_C_BINARY && d.type != DB_CT_SHAPE)) {
    // The first piece comes with the row; DB_stream_get_blob_segment reads on from it.
    auto* b = static_cast<DB_BLOB_VALUE*>(value);
    int32_t bytes = int32_t(std::min<SQLLEN>(col.indicator, col.element));
    if (b->capacity > 0) bytes = std::min(bytes, b->capacity);
    if (b->data) std::memcpy(b->data, col.data.data(), size_t(bytes));
    b->length = bytes;
    col.offset = bytes;
    return;
  }
  switch (col.c_type) {
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT ts{};
      std::memcpy(&ts, col.data.data(), sizeof ts);
      vyr::cli::db_date_value_of(ts, static_cast<DB_DATE_VALUE*>(value));
      return;
    }
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE: {
      SQL_DATE_STRUCT dt{};
      std::memcpy(&dt, col.data.data(), sizeof dt);
      const SQL_TIMESTAMP_STRUCT ts{dt.year, dt.month, dt.day, 0, 0, 0, 0};
      vyr::cli::db_date_value_of(ts, static_cast<DB_DATE_VALUE*>(value));
      return;
    }
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME: {
      SQL_TIME_STRUCT tm{};
      std::memcpy(&tm, col.data.data(), sizeof tm);
      const SQL_TIMESTAMP_STRUCT ts{1900, 1, 1, tm.hour, tm.minute, tm.second, 0};
      vyr::cli::db_date_value_of(ts, static_cast<DB_DATE_VALUE*>(value));
      return;
    }
    default: std::memcpy(value, col.data.data(), col.data.size()); return;
  }
}

// The shape column's value into the caller's shape record. For a column of no registered
// layer the SRID the shapes carry gives the stream's layer record its coordinate reference
// at the first row. The stream's SRID and coordinate-reference filters then hold for every shape.
int load_shape(DB_STREAM* s, const FetchColumn& col, COMPRESSED_FEATURE* shape) {
  QO_LAYER* layer = s->common.layer;
  const bool query = layer && layer->layer_id == -1;
  const bool read_srid = query && layer->coordref && layer->coordref->srid == -1;
  int32_t srid = -1;
  if (int rc = db_fetched_shape_parse(col.data.data(), size_t(col.indicator), query, read_srid, shape, &srid))
    return rc;
  if (!layer || !layer->coordref) return QO_INVALID_SHAPE;
  if (read_srid) {
    KxCoordRef* ref = layer->coordref;
    if (int rc = db_lookup_srid(s->common.instance, srid, ref)) return rc;
    if (!KxsCoordRefIsActive(ref)) return QO_COORDREF_INACTIVE;
  }
  if (s->srid_filter != -1 && s->srid_filter != layer->coordref->srid) return QO_COORDSYS_UNKNOWN;
  if (s->coordref && !KxCoordRefIsEqualEx(s->coordref, layer->coordref, 1)) return QO_COORDREF_MISMATCH;
  shape->coordref = layer->coordref;
  return 0;
}

vyr::cli::FilterWork filter_work(DB_STREAM* s) {
  return {s->filter_count, s->filters, s->filter_option, &s->filter_searches, &s->filter_aux};
}

int64_t integer_value(const FetchColumn& col) {
  if (col.indicator == SQL_NULL_DATA) return -1;
  if (col.c_type == SQL_C_SBIGINT) {
    int64_t v = 0;
    std::memcpy(&v, col.data.data(), sizeof v);
    return v;
  }
  int32_t v = 0;
  std::memcpy(&v, col.data.data(), sizeof v);
  return v;
}

// The row's shape into the caller's record or the stream's own one: *indicator 3 when
// the row is the same feature as the row before (a join repeating it), its shape kept.
int row_shape(DB_STREAM* s, FetchState* f, void** values, int64_t id, COMPRESSED_FEATURE** shape,
              int16_t* indicator) {
  *shape = nullptr;
  *indicator = DB_IND_NULL;
  const int16_t column = s->shape_column >= 0 ? s->shape_column : f->hidden_shape;
  if (column < 0 || size_t(column) >= f->columns.size()) return 0;
  if (column == s->shape_column) {
    *shape = values ? static_cast<COMPRESSED_FEATURE*>(values[column]) : nullptr;
  } else {
    const QO_LAYER* layer = s->common.layer;
    if (!f->own_shape && layer && KxShapeCreate(layer->coordref, &f->own_shape) != 0) return QO_OUT_OF_MEMORY;
    *shape = f->own_shape;
  }
  const FetchColumn& col = f->columns[size_t(column)];
  if (!*shape || col.indicator == SQL_NULL_DATA) return 0;
  const QO_LAYER* layer = s->common.layer;
  const bool registered = layer && layer->layer_id != -1;
  if (registered && id >= 0 && id == f->last_shape_id) {
    *indicator = 3;
    return 0;
  }
  if (int rc = load_shape(s, col, *shape)) return rc;
  if (registered) {
    (*shape)->fid = id;
    f->last_shape_id = id;
  }
  *indicator = DB_IND_VALUE;
  return 0;
}

int fetch_failure(DB_STREAM* s, vyr::odbc::CliCursor* c, SQLRETURN r) {
  const DB_CLI_ERROR record = diagnostic(s, c, r);
  if (syntax_state(state_of(record))) return statement_failure(s, record, QO_SQL_SYNTAX_ERROR);
  MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, "db_array_fetch_attrs Fetch Error (%d)\n",
                   QO_DB_IO_ERROR);
  return statement_failure(s, record, QO_DB_IO_ERROR);
}

int fetch_row(DB_STREAM* s, void** values, int16_t* indicators, int32_t* filter_results, int64_t* row_id) {
  if (row_id) *row_id = -1;
  clear_errors(s);
  FetchState* f = fetch_state(s);
  if (f && f->finished) return QO_NO_MORE_ROWS;
  vyr::odbc::CliCursor* c = statement(s);
  if (!f || !f->executed || !c) return f && f->failure ? f->failure : QO_NO_MORE_ROWS;
  const bool filtered = f->layer && s->filter_count > 0;
  int64_t skipped = -1;
  for (;;) {
    const SQLRETURN r = c->fetchRow();
    if (r == SQL_NO_DATA) {
      f->finished = true;
      (void)c->endResult();
      return QO_NO_MORE_ROWS;
    }
    if (!SQL_SUCCEEDED(r)) return fetch_failure(s, c, r);
    for (size_t i = 0; i < f->columns.size(); ++i) {
      FetchColumn& col = f->columns[i];
      if (col.long_value) {
        if (int rc = read_long(s, c, SQLUSMALLINT(i + 1), col)) return rc;
      } else if (col.c_type == SQL_C_CHAR && col.indicator == 0) {
        col.indicator = SQL_NULL_DATA;  // an empty narrow string reads as NULL
      }
    }
    int64_t id = -1;
    if (f->layer) {
      const int16_t rid = f->layer->rowid_column >= 0 ? f->layer->rowid_column : f->hidden_rowid;
      if (rid >= 0 && size_t(rid) < f->columns.size()) id = integer_value(f->columns[size_t(rid)]);
    }
    // A row of the feature just passed over is passed over too.
    if (filtered && id >= 0 && id == skipped) continue;
    COMPRESSED_FEATURE* shape = nullptr;
    int16_t shape_indicator = DB_IND_NULL;
    if (int rc = row_shape(s, f, values, id, &shape, &shape_indicator)) {
      // The row is not the caller's, and the statement goes with it.
      if (indicators && s->shape_column >= 0) indicators[s->shape_column] = DB_IND_NULL;
      s->query.own.statement.reset();
      f->failure = rc;
      return rc;
    }
    if (filtered && shape_indicator != 3) {
      const int rc = vyr::cli::db_filter_row(filter_work(s), s->common.layer, shape,
                                             shape_indicator == DB_IND_NULL ? DB_IND_NULL : DB_IND_VALUE,
                                             filter_results);
      if (rc == -1) {
        skipped = id;
        f->last_shape_id = -1;
        continue;
      }
      if (rc != 0) return rc;
    }
    for (int16_t i = 0; i < s->column_count && size_t(i) < f->columns.size(); ++i) {
      FetchColumn& col = f->columns[size_t(i)];
      if (s->columns[i].type == DB_CT_RASTER) {  // the row's raster with its bands
        if (int rc = db_stream_row_raster(s, integer_value(col), values ? values[i] : nullptr,
                                          indicators ? &indicators[i] : nullptr))
          return rc;
        continue;
      }
      if (s->columns[i].type == DB_CT_XML) {  // the row's document, or DB2's own XML value
        if (int rc = db_stream_row_xml(s, i, col.c_type == SQL_C_BINARY, integer_value(col), col.data.data(),
                                       col.indicator, values ? values[i] : nullptr, indicators ? &indicators[i] : nullptr))
          return rc;
        continue;
      }
      copy_value(s->columns[i], col, values ? values[i] : nullptr);
      if (indicators) indicators[i] = col.indicator == SQL_NULL_DATA ? DB_IND_NULL : DB_IND_VALUE;
    }
    if (indicators && s->shape_column >= 0 && shape_indicator == 3) indicators[s->shape_column] = 3;
    if (row_id && f->layer) *row_id = id;
    if (s->auto_log) {
      int64_t log_id = 0;
      if (f->layer && f->layer->log_tables.log_column_appended)
        log_id = std::max<int64_t>(0, integer_value(f->columns[size_t(s->column_count)]));
      else if (int rc = vyr::cli::db_stream_read_log_id(s, c, values, indicators, id > 0 ? id : 0, &log_id,
                                                        auto_log_calls()))
        return rc;
      if (int rc = vyr::cli::db_stream_log_row(s, log_id)) return rc;
    }
    return 0;
  }
}

int blob_segment(DB_STREAM* s, int16_t column, int32_t size, int32_t* length, void* buffer) {
  clear_errors(s);
  *length = 0;
  FetchState* f = fetch_state(s);
  if (!f || column < 0 || size_t(column) >= f->columns.size()) return QO_INVALID_PARAM_VALUE;
  FetchColumn& col = f->columns[size_t(column)];
  if (!col.long_value) return QO_INVALID_COLUMN_KIND;
  if (col.indicator == SQL_NULL_DATA || size <= 0) return 0;
  const int32_t left = int32_t(col.indicator) - col.offset;
  const int32_t n = std::max(0, std::min(size, left));
  if (n > 0) std::memcpy(buffer, col.data.data() + col.offset, size_t(n));
  col.offset += n;
  *length = n;
  return 0;
}

template <typename F>
int guarded(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace
}  // namespace vyr::db2::sql_text

namespace vyr::db2 {

int db_stream_prepare_layer(DB_STREAM* s, std::unique_ptr<Db2LayerQuery> q) {
  sql_text::forget_query(s);
  const Db2LayerStatement st = db_layer_query_statement(*q);
  if (int rc = sql_text::prepare_statement(s, st.text)) return rc;
  sql_text::FetchState* f = sql_text::made_fetch_state(s);
  if (!f) return QO_OUT_OF_MEMORY;
  f->layer = std::move(q);
  f->markers = st.markers;
  return 0;
}

int db_stream_layer_query_follow(DB_STREAM* s, const DB_STATE_SELECT* select) {
  sql_text::FetchState* f = sql_text::fetch_state(s);
  bool rewritten = false;
  if (!f || !f->layer) return 0;
  if (int rc = db_layer_query_follow_state(s, select, f->layer.get(), &rewritten); rc || !rewritten) return rc;
  // The set-up's statement is written anew: prepared again, run from its first row.
  const Db2LayerStatement st = db_layer_query_statement(*f->layer);
  if (int rc = db_spatial_statement_prepare(s, st.text, sql_text::prepare_statement)) return rc;
  f->markers = st.markers;
  f->completed = f->executed = false;
  return 0;
}

void db_stream_layer_query_reset(DB_STREAM* s) {
  sql_text::FetchState* f = sql_text::fetch_state(s);
  if (!f || !f->layer) return;
  f->completed = false;
  f->executed = false;
}

}  // namespace vyr::db2

namespace sql_text = vyr::db2::sql_text;

extern "C" {

int DB_stream_prepare_sql(DB_STREAM* s, const VYRWCHAR* sql, int32_t) {
  if (!s || !sql || !s->common.instance) return QO_INVALID_POINTER;
  return sql_text::guarded([&] { return sql_text::prepare_sql(s, vyr::core::wstr(sql)); });
}

int DB_stream_describe_sql(DB_STREAM* s, const DB_REGINFO* registration, int16_t* count, DB_COLUMN_DEF** defs,
                           QO_LAYER*** layers, int32_t** kinds) {
  // The stream reads the caller's definitions at every fetch: they must be asked for.
  if (!s || !count || !defs || !s->common.instance) return QO_INVALID_POINTER;
  return sql_text::guarded([&] { return sql_text::describe_sql(s, registration, count, defs, layers, kinds); });
}

int DB_stream_execute_query(DB_STREAM* s, int32_t log_descriptor, int32_t, const DB_STATE_SELECT* select, void**) {
  if (!s || !s->common.instance) return QO_INVALID_POINTER;
  return sql_text::guarded([&] {
    const int rc = vyr::db2::db_stream_layer_query_follow(s, select);
    return rc ? rc : sql_text::execute_query(s, log_descriptor);
  });
}

int DB_stream_set_auto_log(DB_STREAM* s, int32_t log_descriptor) {
  if (!s || !s->common.instance) return QO_INVALID_POINTER;
  return sql_text::guarded(
      [&] { return vyr::cli::db_stream_set_auto_log(s, log_descriptor, sql_text::auto_log_calls()); });
}

int DB_stream_fetch_row(DB_STREAM* s, int32_t, void** values, int16_t* indicators, int32_t* filter_results,
                        int64_t* row_id) {
  if (!s || !s->common.instance) return QO_INVALID_POINTER;
  return sql_text::guarded([&] { return sql_text::fetch_row(s, values, indicators, filter_results, row_id); });
}

int DB_stream_get_blob_segment(DB_STREAM* s, int16_t column, int32_t size, int32_t* length, void* buffer) {
  if (!s || !length || (!buffer && size > 0) || !s->common.instance) return QO_INVALID_POINTER;
  return sql_text::blob_segment(s, column, size, length, buffer);
}

int DB_stream_set_srid_filter(DB_STREAM* s, int32_t srid) { return vyr::cli::db_stream_set_srid_filter(s, srid); }

int DB_stream_set_coordref(DB_STREAM* s, int16_t column, KxCoordRef* coordref) {
  return vyr::cli::db_stream_set_coordref(s, column, coordref);
}

}  // extern "C"
