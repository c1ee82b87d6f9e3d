// Inserts through a stream on DB2 into a registered table or layer, or into a table that
// has no registration (the user's insert right read first). The target's columns are described by a SELECT of them
// prepared on a scratch statement; the INSERT writes the layer's shape column through the
// Spatial Extender's constructor over the shape's value and its annotation text.
// In a state the rows go to the registration's adds table with the state's id. A row's
// XML documents go in through the XML code first (stream/db2_stream_xml.h); a raster
// column takes its value's raster id. A row of a table archived in place is a version open
// from the stream's archive time (stream/db2_archived_edits.h). DB2's own XML columns take
// the caller's document at their marker (stream/db2_native_xml_values.h).
#include "stream/db2_insert_stream.h"

#include <new>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "statement/db2_describe.h"
#include "stream/db2_archived_edits.h"
#include "stream/db2_shape_value.h"
#include "stream/db2_stream_parts.h"
#include "stream/db2_stream_xml.h"
#include "stream/db2_stream_rasters.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/stream_insert.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/archive_errors.h"
#include "vyr/cli/stream/edit_extent.h"
#include "vyr/cli/stream/edit_values.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/shape/shape.h"

namespace vyr::db2 {

namespace {

using U = std::u16string;

void release_insert(DB_STREAM* s, int32_t, int32_t) {
  delete db_stream_insert_state(s);
  s->parts[size_t(Db2StreamPart::kInsert)] = nullptr;
}

const Db2StreamPartRegistration kInsertRelease(Db2StreamPart::kInsert, release_insert);

// The statement prepared and the stream's insert state made; what was there before ends.
int insert_set_up(DB_STREAM* s, const TableName& table, std::vector<U> columns, std::vector<DB_COLUMN_DEF> defs,
           std::vector<DateKind> kinds, int16_t shape_index, U text, int64_t state_id = 0) {
  DB_INSTANCE* inst = s->common.instance;
  auto ins = std::make_unique<Db2InsertState>();
  ins->state_id = state_id;
  if (int rc = db_edit_buffers_init(inst, "DB_stream_init_array_insert", defs, kinds, shape_index, &ins->buffers))
    return rc;
  auto st = std::make_unique<vyr::odbc::CliCursor>();
  SQLRETURN r = st->allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r)) r = st->prepareStatementText(text);
  if (!SQL_SUCCEEDED(r)) return db_edit_prepare_failure(s, *st, r);
  ins->target = table.owner + u"." + table.table;
  ins->columns = std::move(columns);
  ins->text = std::move(text);
  ins->statement = std::move(st);
  release_insert(s, 0, 0);
  s->parts[size_t(Db2StreamPart::kInsert)] = ins.release();
  vyr::core::wcopy(s->table_database, vyr::cli::kStreamNameChars, table.database);
  vyr::core::wcopy(s->table_owner, vyr::cli::kStreamNameChars, table.owner);
  vyr::core::wcopy(s->table_name, vyr::cli::kStreamTableChars, table.table);
  return 0;
}

U insert_constructor(const QO_LAYER* layer, int16_t shape_index) {
  if (shape_index < 0 || !layer || !layer->coordref) return U();
  return db_shape_constructor_sql(layer->eflags, layer->coordref->srid);
}

int init_insert(DB_STREAM* s, const VYRWCHAR* table, const DB_REGINFO* reg, int64_t state_id, int16_t count,
                const VYRWCHAR* const* columns) {
  DB_INSTANCE* inst = s->common.instance;
  vyr_xerr_clear(&s->common.xerr);
  if (reg && db_archived_refused(reg)) return QO_FUNCTION_NOT_SUPPORTED;
  // A state's rows go to the adds table of a versioned table's registration.
  if (state_id < 0) return QO_INVALID_PARAM_VALUE;
  if (state_id > 0 && !reg) return QO_INVALID_POINTER;
  if (state_id > 0 && !(reg->object_flags & DB_REG_MULTIVERSION)) return QO_TABLE_NOT_VERSIONED;
  TableName t;
  std::vector<U> names;
  if (int rc = db_edit_target(inst, vyr::core::wstr(table), count, columns, &t, &names)) return rc;
  U target = t.owner + u"." + t.table;
  // A layer's shapes are written in its reference; a layer that refuses inserts refuses
  // the rows.
  QO_LAYER* layer = nullptr;
  if (int rc = db_edit_layer_of(s, reg, target, QO_PRIV_INSERT, &layer)) return rc;
  std::vector<U> written = names;
  if (state_id > 0) {
    // The adds table beside the registration's table, in its owner's schema.
    t.owner = vyr::core::wstr(reg->owner);
    t.table = u"A" + vyr::core::widen(std::to_string(reg->registration_id));
    target = db_make_adds_table_name(inst, reg->registration_id, vyr::core::wstr(reg->database_name), t.owner);
    written.push_back(u"VYR_STATE_ID");
  }
  std::vector<DB_COLUMN_DEF> defs;
  std::vector<DateKind> kinds;
  if (int rc = db_edit_find_raster_column(s, reg, names, QO_PRIV_INSERT)) return rc;
  if (int rc = db_edit_describe_columns(s, target, names, &defs, &kinds)) return rc;
  db_edit_type_raster_column(s, &defs);
  int16_t shape_index = -1;
  if (int rc = db_edit_shape_column(layer, defs, &shape_index)) return rc;
  if (int rc = db_stream_xml_set_up(s, reg, defs)) return rc;
  U text = (db_archived_editable(reg) ? db_archived_insert_sql : db_insert_sql)(target, written, shape_index,
                                                                               insert_constructor(layer, shape_index));
  if (int rc = insert_set_up(s, t, std::move(names), std::move(defs), std::move(kinds), shape_index, std::move(text),
                             state_id))
    return rc;
  Db2InsertState* ins = db_stream_insert_state(s);
  ins->archived = db_archived_editable(reg);
  if (reg && reg->rowid_column[0]) {
    const U rowid = db_delimited_identifier(vyr::core::wstr(reg->rowid_column));
    for (size_t i = 0; i < ins->columns.size() && ins->rowid_index < 0; ++i)
      if (db_compare_names(ins->columns[i].c_str(), rowid.c_str()) == 0) ins->rowid_index = int16_t(i);
  }
  s->common.layer = layer;
  vyr::core::wcopy(s->spatial_column, vyr::cli::kStreamNameChars,
                   layer ? vyr::core::wstr(layer->spatial_column) : U());
  if (layer) vyr::cli::db_stream_empty_edit_xy(s);
  return 0;
}

// An insert into a table that has no registration: the user's right to insert read
// first, the columns described, the INSERT prepared; the stream's current layer (when
// one is set) names the shape column.
int init_insert_noreg(DB_STREAM* s, const VYRWCHAR* table, int16_t count, const VYRWCHAR* const* columns) {
  DB_INSTANCE* inst = s->common.instance;
  vyr_xerr_clear(&s->common.xerr);
  TableName t;
  std::vector<U> names;
  if (int rc = db_edit_target(inst, vyr::core::wstr(table), count, columns, &t, &names)) return rc;
  const U target = t.owner + u"." + t.table;
  if (int rc = db_edit_user_may(inst, target, QO_PRIV_INSERT)) return rc;
  QO_LAYER* layer = s->common.layer;
  std::vector<DB_COLUMN_DEF> defs;
  std::vector<DateKind> kinds;
  if (int rc = db_edit_describe_columns(s, target, names, &defs, &kinds)) return rc;
  int16_t shape_index = -1;
  if (int rc = db_edit_shape_column(layer, defs, &shape_index)) return rc;
  U text = db_insert_noreg_sql(target, names, shape_index, insert_constructor(layer, shape_index));
  if (int rc = insert_set_up(s, t, std::move(names), std::move(defs), std::move(kinds), shape_index, std::move(text)))
    return rc;
  vyr::core::wcopy(s->spatial_column, vyr::cli::kStreamNameChars,
                   layer && shape_index >= 0 ? vyr::core::wstr(layer->spatial_column) : U());
  if (layer) vyr::cli::db_stream_empty_edit_xy(s);
  return 0;
}

// Binds the columns bound once (every column but the long and shape ones).
int insert_bind_fixed(DB_STREAM* s, Db2InsertState& ins) {
  Db2EditBuffers& b = ins.buffers;
  for (size_t i = 0; i < b.defs.size(); ++i) {
    if (db_edit_bound_per_row(b.defs[i].type)) continue;
    const int16_t number = db_edit_param_number(int16_t(i), b.shape_index, int16_t(i + 1));
    if (int rc = db_edit_bind_column(s, *ins.statement, int16_t(i), SQLUSMALLINT(number), b)) return rc;
  }
  // The state id behind the columns (one marker further behind a shape's two).
  if (ins.state_id > 0) {
    const int16_t n = int16_t(b.defs.size());
    const int16_t number = db_edit_param_number(n, b.shape_index, int16_t(n + 1));
    const SQLRETURN r = ins.statement->bindParameterTo(SQLUSMALLINT(number), SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                                       &ins.state_id, sizeof ins.state_id, &ins.state_indicator);
    if (!SQL_SUCCEEDED(r)) return db_edit_prepare_failure(s, *ins.statement, r);
  }
  if (int rc = db_archived_insert_bind(s, ins)) return rc;
  ins.bound = true;
  return 0;
}

// The inserted column that carries the row ids of the log file behind the descriptor
// (its registration's row-id column): -186 when the insert writes no such column.
int log_key_column(DB_STREAM* s, const Db2InsertState& ins, int32_t log_descriptor, size_t* key) {
  DB_LOGFILE_INFO log{};
  if (int rc = DB_log_get_by_fdes(s->common.instance, log_descriptor, &log)) return rc;
  if (!log.reginfo.rowid_column[0]) return QO_LOG_NO_ROWID_COLUMN;
  const U rowid = db_delimited_identifier(vyr::core::wstr(log.reginfo.rowid_column));
  for (size_t i = 0; i < ins.columns.size(); ++i)
    if (db_compare_names(ins.columns[i].c_str(), rowid.c_str()) == 0) {
      *key = i;
      return 0;
    }
  return QO_LOG_NO_ROWID_COLUMN;
}

int execute_insert(DB_STREAM* s, const int16_t* indicators, void* const* values) {
  DB_INSTANCE* inst = s->common.instance;
  vyr_xerr_clear(&s->common.xerr);
  Db2InsertState* ins = db_stream_insert_state(s);
  if (!ins || !ins->statement) return QO_NOT_SET_UP;
  // The stream's own statement parameters belong to its queries.
  if (s->parameter_count > 0) return QO_FUNCTION_NOT_SUPPORTED;
  Db2EditBuffers& b = ins->buffers;
  if (!ins->bound)
    if (int rc = insert_bind_fixed(s, *ins)) return rc;
  const QO_LAYER* layer = s->common.layer;
  if (int rc = db_edit_copy_row(inst, layer, indicators, values, b)) return rc;
  for (size_t i = 0; i < b.defs.size(); ++i) {
    if (!db_edit_bound_per_row(b.defs[i].type)) continue;
    const int16_t number = db_edit_param_number(int16_t(i), b.shape_index, int16_t(i + 1));
    if (int rc = db_edit_bind_column(s, *ins->statement, int16_t(i), SQLUSMALLINT(number), b)) return rc;
  }
  if (int rc = db_archived_insert_moment(s, *ins)) return rc;
  const SQLRETURN r = ins->statement->executeBound();
  if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) {
    DB_CLI_ERROR record{};
    db_cli_get_diag_record(&record, inst, ins->statement->statement(), r);
    db_cli_set_stream_xerr(s, record);
    db_cli_set_instance_xerr(inst, record);
    // An import records the row and, while its list has room, counts it as done; its
    // next rows go on over the same statement, past a failure the full list hands on too.
    int rc = QO_DB_IO_ERROR;
    if (s->archive_import) {
      const int16_t key = ins->rowid_index;
      const int64_t id = key >= 0 && indicators[key] != DB_IND_NULL
                             ? vyr::cli::db_edit_row_id_value(b.defs[size_t(key)], values[key])
                             : 0;
      vyr::cli::db_stream_archive_error_add_row(s, id, nullptr, &rc);
      if (rc == 0) return 0;
    }
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_stream_execute_insert_table Execute Error (%d).\n", int(r));
    // Outside an import the statement ends with the failure: the stream's next rows need
    // a new set-up.
    if (!s->archive_import) ins->statement.reset();
    return rc;
  }
  // The running envelope of what the stream wrote.
  if (b.shape_index >= 0 && layer && !s->noreg_insert_mode && indicators[b.shape_index] != DB_IND_NULL)
    vyr::cli::db_stream_extend_edit_extent_by_feature(
        s, layer->coordref, static_cast<const COMPRESSED_FEATURE*>(values[b.shape_index]),
        {KX_TYPE_Z_FLAG, KX_TYPE_M_FLAG});
  return 0;
}

}  // namespace

int db_edit_prepare_failure(DB_STREAM* s, vyr::odbc::CliCursor& st, SQLRETURN r) {
  DB_CLI_ERROR record{};
  db_cli_get_diag_record(&record, s->common.instance, st.statement(), r);
  db_cli_set_stream_xerr(s, record);
  const std::string state = vyr::core::narrow(record.sqlstate);
  if (state == "42S02") return QO_TABLE_NOEXIST;
  if (state == "42S22") return QO_COLUMN_NOEXIST;
  return QO_DB_IO_ERROR;
}

int db_edit_target(DB_INSTANCE* inst, const U& table, int16_t count, const VYRWCHAR* const* columns, TableName* t,
                   std::vector<U>* names) {
  if (table.empty()) return QO_INVALID_LAYER_NAME;
  if (int rc = db_parse_table_name(inst, table, vyr::core::wstr(inst->current_user), true, t)) return rc;
  if (t->table.empty()) return QO_INVALID_LAYER_NAME;
  return db_edit_column_names(inst, *t, count, columns, names);
}

int db_edit_user_may(DB_INSTANCE* inst, const U& target, int32_t privilege) {
  int32_t mask = 0;
  const int rc = DB_table_get_permissions(inst, inst->current_user, target.c_str(), &mask);
  if (rc == QO_NO_PERMISSIONS || (rc == 0 && !(mask & privilege))) return QO_NO_PERMISSIONS;
  return rc;
}

int db_edit_column_names(DB_INSTANCE* inst, const TableName& target, int16_t count, const VYRWCHAR* const* columns,
                          std::vector<U>* out) {
  for (int16_t i = 0; i < count; ++i) {
    if (!columns[i] || !columns[i][0]) return QO_INVALID_NAME;
    ColumnName n;
    db_parse_column_name(inst, vyr::core::wstr(columns[i]), target.owner, false, &n);
    if (!n.table.empty() && (db_compare_names(n.table.c_str(), target.table.c_str()) != 0 ||
                             db_compare_names(n.owner.c_str(), target.owner.c_str()) != 0))
      return QO_INVALID_NAME;
    const U written = db_delimited_identifier(n.column);
    if (written.empty()) return QO_INVALID_NAME;
    out->push_back(written);
  }
  return 0;
}

int db_edit_describe_columns(DB_STREAM* s, const U& target, const std::vector<U>& columns,
                             std::vector<DB_COLUMN_DEF>* defs, std::vector<DateKind>* kinds) {
  DB_INSTANCE* inst = s->common.instance;
  U sql = u"SELECT ";
  for (size_t i = 0; i < columns.size(); ++i) sql += (i ? u"," : u"") + columns[i];
  sql += u" FROM " + target;
  vyr::odbc::CliCursor st;
  SQLRETURN r = st.allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r)) r = st.prepareStatementText(sql);
  if (!SQL_SUCCEEDED(r)) return db_edit_prepare_failure(s, st, r);
  Db2Described d;
  if (int rc = db_describe_select(inst, nullptr, &st, &d)) return rc;
  if (d.defs.size() != columns.size()) return QO_INVALID_PARAM_VALUE;
  *defs = std::move(d.defs);
  kinds->clear();
  for (int16_t t : d.sql_types) kinds->push_back(db_date_kind_of(t));
  return 0;
}

int db_edit_shape_column(const QO_LAYER* layer, const std::vector<DB_COLUMN_DEF>& defs, int16_t* out) {
  *out = -1;
  for (size_t i = 0; i < defs.size(); ++i) {
    if (defs[i].type != DB_CT_SHAPE) continue;
    if (!layer || !layer->coordref || *out >= 0 || db_compare_names(defs[i].name, layer->spatial_column) != 0)
      return QO_FUNCTION_NOT_SUPPORTED;
    *out = int16_t(i);
  }
  return 0;
}

Db2InsertState* db_stream_insert_state(DB_STREAM* s) {
  return static_cast<Db2InsertState*>(s->parts[size_t(Db2StreamPart::kInsert)]);
}

int db_edit_layer_of(DB_STREAM* s, const DB_REGINFO* reg, const U& target, int32_t privilege, QO_LAYER** out) {
  DB_INSTANCE* inst = s->common.instance;
  *out = nullptr;
  // A registered table without a layer is a table; a connection without a layer cache
  // (set up by the instance's init) knows no layers.
  if (!reg || !(reg->object_flags & DB_REG_LAYER) || db_layer_cache_capacity(inst) <= 0) return 0;
  QO_LAYER* layer = nullptr;
  const int rc = DB_layer_get_info_by_table_name(inst, s, target.c_str(), nullptr, inst->current_user, &layer);
  if (rc == QO_TABLE_NOEXIST || rc == QO_LAYER_NOEXIST) return 0;
  if (rc != 0) return rc;
  vyr_xerr_clear(&s->common.xerr);
  if (layer && !(layer->privileges & privilege)) return QO_NO_PERMISSIONS;
  *out = layer;
  return 0;
}

U db_insert_sql(const U& target, const std::vector<U>& columns, int16_t shape_index, const U& constructor) {
  U t = u"INSERT INTO " + target + u" (";
  for (size_t i = 0; i < columns.size(); ++i) t += (i ? u", " : u"") + columns[i];
  t += u") VALUES (";
  for (size_t i = 0; i < columns.size(); ++i) t += int16_t(i) == shape_index ? u" " + constructor + u"," : U(u"?,");
  t.back() = u')';
  return t;
}

U db_insert_noreg_sql(const U& target, const std::vector<U>& columns, int16_t shape_index, const U& constructor) {
  U t = u"INSERT INTO " + target + u" ( ";
  for (size_t i = 0; i < columns.size(); ++i) t += (i ? u", " : u"") + columns[i];
  t += u" ) VALUES ( ";
  for (size_t i = 0; i < columns.size(); ++i)
    t += (i ? u", " : u"") + (int16_t(i) == shape_index ? constructor : U(u"?"));
  return t + u" ) ";
}

}  // namespace vyr::db2

extern "C" {

int DB_stream_init_insert_table(DB_STREAM* stream, const VYRWCHAR* table, const DB_REGINFO* registration,
                                int64_t state_id, int16_t column_count, const VYRWCHAR* const* columns,
                                DB_INSERT_ID_CALLBACK) {
  if (!table || column_count <= 0 || !columns) return QO_INVALID_POINTER;
  return vyr::db2::db_edit_guarded(stream, [&] {
    return vyr::db2::init_insert(stream, table, registration, state_id, column_count, columns);
  });
}

int DB_stream_init_insert_noreg_table(DB_STREAM* stream, const VYRWCHAR* table, int16_t column_count,
                                      const VYRWCHAR* const* columns) {
  if (!table || column_count <= 0 || !columns) return QO_INVALID_POINTER;
  return vyr::db2::db_edit_guarded(stream, [&] {
    return vyr::db2::init_insert_noreg(stream, table, column_count, columns);
  });
}

// The described columns are the statement's: the caller's definitions must be the same
// count. Binds the fixed-width columns once; a second call binds nothing.
int DB_stream_init_array_insert(DB_STREAM* stream, int16_t column_count, const DB_COLUMN_DEF*, int32_t) {
  return vyr::db2::db_edit_guarded(stream, [&]() -> int {
    vyr::db2::Db2InsertState* ins = vyr::db2::db_stream_insert_state(stream);
    if (!ins || !ins->statement) return QO_NOT_SET_UP;
    if (ins->bound) return 0;
    if (column_count != int16_t(ins->buffers.defs.size())) return QO_INVALID_PARAM_VALUE;
    return vyr::db2::insert_bind_fixed(stream, *ins);
  });
}

int DB_stream_execute_insert_table(DB_STREAM* stream, const int16_t* indicators, void* const* values, int32_t,
                                   int32_t log_descriptor) {
  if (!indicators || !values) return QO_INVALID_POINTER;
  // With a log file, each row's id goes into it once the row is written.
  return vyr::db2::db_edit_guarded(stream, [&]() -> int {
    size_t key = 0;
    // The key column is found before the row is written: a row the log could not take
    // is not inserted either.
    if (log_descriptor > 0) {
      const vyr::db2::Db2InsertState* ins = vyr::db2::db_stream_insert_state(stream);
      if (!ins || !ins->statement) return QO_NOT_SET_UP;
      if (int rc = vyr::db2::log_key_column(stream, *ins, log_descriptor, &key)) return rc;
    }
    if (int rc = vyr::db2::db_stream_xml_insert_row(stream, indicators, values, [&](const int16_t* i, void* const* v) {
          return vyr::db2::execute_insert(stream, i, v);
        }))
      return rc;
    if (log_descriptor <= 0 || indicators[key] == DB_IND_NULL) return 0;
    const vyr::db2::Db2InsertState* ins = vyr::db2::db_stream_insert_state(stream);
    const int64_t id = vyr::cli::db_edit_row_id_value(ins->buffers.defs[key], values[key]);
    return DB_log_add_id_list(stream->common.instance, log_descriptor, &id, 1);
  });
}

// Rows are executed as they come: what remains is the commit rule of the edits.
int DB_stream_flush_buffered_inserts(DB_STREAM* stream) {
  return vyr::db2::db_edit_guarded(stream, [&] { return DB_trans_auto_commit_control(stream->common.instance); });
}

}  // extern "C"
