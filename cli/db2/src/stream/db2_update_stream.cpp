// Updates through a stream on DB2: every row a condition picks, or one row by its row id
// (a registered table's row-id column, or the no-registration key column). One UPDATE is
// prepared per stream and executed once per row of values: its fixed-width columns bound
// once, its long and shape columns per row, the shape through the layer's constructor.
// With a log file the rows a condition picks are logged before they change, and the row
// a one-row update changed after it.
// A row updated by its id has its XML documents written through the XML code
// (stream/db2_stream_xml.h); an update by a condition of a table with XML columns goes
// row by row (stream/db2_update_each_row.h). A raster column takes its value's raster id. Versioned tables (a state's
// rows) are written by their own steps: they are refused here. A table archived in place
// has its versions closed and copied by the archive code (stream/db2_archived_edits.h).
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "stream/db2_archived_edits.h"
#include "vyr/cli/stream/base_edits.h"
#include "stream/db2_edit_values.h"
#include "stream/db2_insert_stream.h"
#include "stream/db2_shape_value.h"
#include "stream/db2_stream_parts.h"
#include "stream/db2_stream_xml.h"
#include "stream/db2_stream_rasters.h"
#include "stream/db2_update_each_row.h"
#include "stream/db2_update_stream.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/archive_errors.h"
#include "vyr/cli/stream/auto_log.h"
#include "vyr/cli/stream/edit_extent.h"
#include "vyr/cli/stream/edit_values.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"
#include "vyr/shape/shape.h"

namespace vyr::db2 {

namespace {

using U = std::u16string;

constexpr int32_t kUpdateRegNativeXml = 0x400000;

struct Db2UpdateState {
  U target;                 // owner.table
  std::vector<U> columns;   // the columns set, as the UPDATE writes them
  U where;                  // the caller's condition ("" for every row)
  bool by_row = false;
  int64_t row_id = -1;      // -1: each row's id is its last value
  U key;                    // the column a one-row update is addressed by
  U rowid;                  // the registration's row-id column ("" for none)
  QO_LAYER* layer = nullptr;
  U text;
  std::unique_ptr<vyr::odbc::CliCursor> statement;
  Db2EditBuffers buffers;   // the columns set, then (by row) the key's
  bool described = false;
  bool bound = false;
  int64_t id = 0;           // the bound row id
  SQLLEN id_indicator = sizeof(int64_t);
  // A table archived in place: its registration, whose versions the update closes.
  bool archived = false;
  DB_REGINFO archived_reg{};
  bool each_row = false;    // by a condition, row by row by the row id (documents)
};

Db2UpdateState* update_state(DB_STREAM* s) {
  return static_cast<Db2UpdateState*>(s->parts[size_t(Db2StreamPart::kUpdate)]);
}

void release_update(DB_STREAM* s, int32_t, int32_t) {
  delete update_state(s);
  s->parts[size_t(Db2StreamPart::kUpdate)] = nullptr;
}

const Db2StreamPartRegistration kUpdateRelease(Db2StreamPart::kUpdate, release_update);

// A one-row update allows DB2's own XML columns (`allowed`).
bool refused_registration(const DB_REGINFO* reg, int32_t allowed = 0) {
  return reg && ((reg->object_flags & (DB_REG_MULTIVERSION | kUpdateRegNativeXml) & ~allowed) || db_archived_refused(reg));
}

// The update made the stream's: what was there before ends.
void update_install(DB_STREAM* s, std::unique_ptr<Db2UpdateState> u, const TableName& t) {
  release_update(s, 0, 0);
  s->common.layer = u->layer;
  vyr::core::wcopy(s->spatial_column, vyr::cli::kStreamNameChars,
                   u->layer ? vyr::core::wstr(u->layer->spatial_column) : U());
  if (u->layer) vyr::cli::db_stream_empty_edit_xy(s);
  s->parts[size_t(Db2StreamPart::kUpdate)] = u.release();
  vyr::core::wcopy(s->table_database, vyr::cli::kStreamNameChars, t.database);
  vyr::core::wcopy(s->table_owner, vyr::cli::kStreamNameChars, t.owner);
  vyr::core::wcopy(s->table_name, vyr::cli::kStreamTableChars, t.table);
}

int init_update_table(DB_STREAM* s, const DB_REGINFO* given, const VYRWCHAR* table, int16_t count,
                      const VYRWCHAR* const* columns, const U& where) {
  DB_INSTANCE* inst = s->common.instance;
  vyr_xerr_clear(&s->common.xerr);
  auto u = std::make_unique<Db2UpdateState>();
  TableName t;
  if (int rc = db_edit_target(inst, vyr::core::wstr(table), count, columns, &t, &u->columns)) return rc;
  u->target = t.owner + u"." + t.table;
  if (int rc = vyr::common::db_sql_edit_where(where.c_str(), &u->where)) return rc;
  // The stream's own parameters belong to its queries; a condition with markers has none.
  if (vyr::common::db_sql_count_markers(u->where) != 0) return QO_FUNCTION_NOT_SUPPORTED;
  DB_REGINFO reg{};
  const bool registered = db_edit_registration(inst, given, u->target, &reg);
  // Documents are written only for a row found by its id.
  if (registered && refused_registration(&reg, vyr::cli::db_base_edit_allowed(s, reg))) return QO_FUNCTION_NOT_SUPPORTED;
  if (registered && reg.rowid_column[0]) u->rowid = db_delimited_identifier(vyr::core::wstr(reg.rowid_column));
  if (registered && (reg.object_flags & DB_REG_XML))
    if (int rc = db_update_each_row_init(s, reg, u->columns, u->target, u->rowid, &u->each_row, &u->key)) return rc;
  if (int rc = db_edit_layer_of(s, registered ? &reg : nullptr, u->target, QO_PRIV_UPDATE, &u->layer)) return rc;
  if (int rc = db_edit_find_raster_column(s, registered ? &reg : nullptr, u->columns, QO_PRIV_UPDATE)) return rc;
  if (int rc = db_archived_update_init(s, registered ? &reg : nullptr, u->each_row, &u->archived, &u->archived_reg))
    return rc;
  update_install(s, std::move(u), t);
  return 0;
}

// A one-row update: the columns set and, when the row id comes with each row, the key as
// the last column.
int init_update_row(DB_STREAM* s, const DB_REGINFO* reg, const U& table, const U& key, int64_t row_id, int16_t count,
                    VYRWCHAR** columns) {
  DB_INSTANCE* inst = s->common.instance;
  auto u = std::make_unique<Db2UpdateState>();
  u->by_row = true;
  u->row_id = row_id;
  u->key = db_delimited_identifier(key);
  if (u->key.empty()) return QO_INVALID_NAME;
  u->rowid = u->key;
  const int16_t set = row_id == -1 ? int16_t(count - 1) : count;
  if (set <= 0) return QO_INVALID_PARAM_VALUE;
  TableName t;
  if (int rc = db_edit_target(inst, table, set, columns, &t, &u->columns)) return rc;
  u->target = t.owner + u"." + t.table;
  if (int rc = db_edit_layer_of(s, reg, u->target, QO_PRIV_UPDATE, &u->layer)) return rc;
  if (int rc = db_stream_xml_update_set_up(s, reg, u->columns, u->target, u->key)) return rc;
  if (int rc = db_edit_find_raster_column(s, reg, u->columns, QO_PRIV_UPDATE)) return rc;
  if (int rc = db_archived_update_init(s, reg, true, &u->archived, &u->archived_reg)) return rc;
  update_install(s, std::move(u), t);
  return 0;
}

int init_set_row(DB_STREAM* s, const DB_REGINFO* reg, int64_t row_id, int16_t count, VYRWCHAR** columns) {
  vyr_xerr_clear(&s->common.xerr);
  if (!reg->rowid_column[0]) return QO_NO_VYR_ROWID_COLUMN;
  if (refused_registration(reg, kUpdateRegNativeXml | vyr::cli::db_base_edit_allowed(s, *reg))) return QO_FUNCTION_NOT_SUPPORTED;
  // Row id -1: the last name is the row id's slot, which the server leaves empty.
  if (row_id == -1 && count > 0 && columns[count - 1] && db_compare_names(columns[count - 1], reg->rowid_column) != 0)
    vyr::core::wcopy(columns[count - 1], DB_REGINFO_NAME_LEN, reg->rowid_column);
  const U table = vyr::core::wstr(reg->owner) + u"." + vyr::core::wstr(reg->table_name);
  return init_update_row(s, reg, table, vyr::core::wstr(reg->rowid_column), row_id, count, columns);
}

int init_set_noreg_row(DB_STREAM* s, const VYRWCHAR* table, int16_t count, VYRWCHAR** columns) {
  vyr_xerr_clear(&s->common.xerr);
  if (!s->noreg_dml_mode || !s->noreg_key_column[0]) return QO_NOT_SET_UP;
  // The user's right to update the table, read before anything is set up.
  TableName t;
  if (table[0] == 0) return QO_INVALID_LAYER_NAME;
  if (int rc = db_parse_table_name(s->common.instance, vyr::core::wstr(table),
                                   vyr::core::wstr(s->common.instance->current_user), true, &t))
    return rc;
  if (t.table.empty()) return QO_INVALID_LAYER_NAME;
  if (int rc = db_edit_user_may(s->common.instance, t.owner + u"." + t.table, QO_PRIV_UPDATE)) return rc;
  return init_update_row(s, nullptr, vyr::core::wstr(table), vyr::core::wstr(s->noreg_key_column), -1, count,
                         columns);
}

}  // namespace

// "UPDATE <target> SET <column> = ?, ..." the shape column's value its constructor; then
// " WHERE (<condition>)", or " WHERE <key> = ?" for one row.
U db_update_sql(const U& target, const std::vector<U>& columns, int16_t shape_index, const U& constructor,
                const U& where, const U& key) {
  U t = u"UPDATE " + target + u" SET ";
  for (size_t i = 0; i < columns.size(); ++i)
    t += (i ? u", " : u"") + columns[i] + u" = " + (int16_t(i) == shape_index ? constructor : U(u"?"));
  if (!key.empty()) t += u" WHERE " + key + u" = ?" + (where.empty() ? U() : u" AND (" + where + u")");
  else if (!where.empty()) t += u" WHERE (" + where + u")";
  return t;
}

int db_update_stream_condition(DB_STREAM* s, U* condition) {
  const Db2UpdateState* u = update_state(s);
  if (!u) return QO_NOT_SET_UP;
  if (!u->by_row) {
    *condition = u->where;
    return 0;
  }
  if (u->row_id == -1) return QO_FUNCTION_NOT_SUPPORTED;
  *condition = u->key + u" = " + vyr::core::widen(std::to_string(u->row_id));
  return 0;
}

int16_t db_update_stream_shape_column(DB_STREAM* s) {
  const Db2UpdateState* u = update_state(s);
  return u && u->bound ? u->buffers.shape_index : int16_t(-1);
}

namespace {

// The columns described (the caller's definitions give only their count), the buffers
// made and the UPDATE prepared, once per stream.
int update_set_up(DB_STREAM* s, Db2UpdateState& u, int16_t count) {
  DB_INSTANCE* inst = s->common.instance;
  const size_t with_key = u.by_row && u.row_id == -1 ? 1 : 0;
  if (size_t(count) != u.columns.size() + with_key) return QO_INVALID_PARAM_VALUE;
  std::vector<U> described = u.columns;
  if (with_key) described.push_back(u.key);
  std::vector<DB_COLUMN_DEF> defs;
  std::vector<DateKind> kinds;
  if (int rc = db_edit_describe_columns(s, u.target, described, &defs, &kinds)) return rc;
  db_edit_type_raster_column(s, &defs);
  int16_t shape_index = -1;
  if (int rc = db_edit_shape_column(u.layer, defs, &shape_index)) return rc;
  if (shape_index >= int16_t(u.columns.size())) return QO_INVALID_PARAM_VALUE;
  Db2EditBuffers b;
  if (int rc = db_edit_buffers_init(inst, "DB_stream_init_update_buffer", defs, kinds, shape_index, &b)) return rc;
  const U constructor =
      shape_index >= 0 ? db_shape_constructor_sql(u.layer->eflags, u.layer->coordref->srid) : U();
  U text = db_update_sql(u.target, u.columns, shape_index, constructor, u.where, u.by_row || u.each_row ? u.key : U());
  if (u.archived) text += db_archived_open_only(u.by_row || !u.where.empty());
  auto st = std::make_unique<vyr::odbc::CliCursor>();
  SQLRETURN r = st->allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r)) r = st->prepareStatementText(text);
  if (!SQL_SUCCEEDED(r)) return db_edit_prepare_failure(s, *st, r);
  // The fixed columns bound once; the row id, when there is one, behind the columns set.
  for (size_t i = 0; i < u.columns.size(); ++i) {
    if (db_edit_bound_per_row(b.defs[i].type)) continue;
    const int16_t number = db_edit_param_number(int16_t(i), b.shape_index, int16_t(i + 1));
    if (int rc = db_edit_bind_column(s, *st, int16_t(i), SQLUSMALLINT(number), b)) return rc;
  }
  if (u.by_row || u.each_row) {
    const int16_t n = int16_t(u.columns.size());
    const int16_t number = db_edit_param_number(n, b.shape_index, int16_t(n + 1));
    r = st->bindParameterTo(SQLUSMALLINT(number), SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &u.id, sizeof u.id,
                            &u.id_indicator);
    if (!SQL_SUCCEEDED(r)) return db_edit_prepare_failure(s, *st, r);
  }
  u.buffers = std::move(b);
  u.text = std::move(text);
  u.statement = std::move(st);
  u.bound = true;
  return 0;
}

// The rows the condition picks go into the log file before the update changes them: the
// log file's own column, else the table's row-id column.
int log_rows_to_update(DB_STREAM* s, const Db2UpdateState& u, int32_t log_descriptor) {
  DB_INSTANCE* inst = s->common.instance;
  DB_LOGFILE_INFO log{};
  if (int rc = DB_log_get_by_fdes(inst, log_descriptor, &log)) return rc;
  U id;
  if ((log.flags & DB_LOG_USER_COLUMN) && log.column_name[0]) id = db_delimited_identifier(vyr::core::wstr(log.column_name));
  else if (!u.rowid.empty()) id = u.rowid;
  else if (log.reginfo.rowid_column[0]) id = db_delimited_identifier(vyr::core::wstr(log.reginfo.rowid_column));
  if (id.empty()) return QO_LOG_NO_ROWID_COLUMN;
  U sql = u"SELECT " + id + u" FROM " + u.target + u" WHERE " + id + u" IS NOT NULL";
  if (!u.where.empty()) sql += u" AND (" + u.where + u")";
  vyr::odbc::CliCursor c;
  if (int rc = c.prepareOnPrimary(inst, s, sql)) return rc;
  return vyr::cli::db_log_selected_ids(inst, c, log_descriptor);
}

// The row a one-row update changed goes into a log file of row ids.
int log_updated_row(DB_STREAM* s, const Db2UpdateState& u, int32_t log_descriptor) {
  DB_INSTANCE* inst = s->common.instance;
  DB_LOGFILE_INFO log{};
  if (int rc = DB_log_get_by_fdes(inst, log_descriptor, &log)) return rc;
  if (!(log.flags & DB_LOG_ROWID)) return 0;
  return DB_log_add_id_list(inst, log_descriptor, &u.id, 1);
}

// One row of values: the long and shape columns bound, the UPDATE run. -1005 when it
// changed no row; a failure's diagnostics are the stream's extended error (-51), or, in
// an archive import, the row goes to the import's error list.
int execute_update(DB_STREAM* s, const int16_t* indicators, void** values, int32_t log_descriptor) {
  DB_INSTANCE* inst = s->common.instance;
  vyr_xerr_clear(&s->common.xerr);
  Db2UpdateState* u = update_state(s);
  if (!u || !u->statement || !u->bound) return QO_NOT_SET_UP;
  Db2EditBuffers& b = u->buffers;
  if (int rc = db_edit_copy_row(inst, u->layer, indicators, values, b)) return rc;
  for (size_t i = 0; i < u->columns.size(); ++i) {
    if (!db_edit_bound_per_row(b.defs[i].type)) continue;
    const int16_t number = db_edit_param_number(int16_t(i), b.shape_index, int16_t(i + 1));
    if (int rc = db_edit_bind_column(s, *u->statement, int16_t(i), SQLUSMALLINT(number), b)) return rc;
  }
  if (u->by_row) {
    const size_t last = b.defs.size() - 1;
    if (u->row_id == -1 && indicators[last] == DB_IND_NULL) return QO_INVALID_PARAM_VALUE;
    u->id = u->row_id == -1 ? vyr::cli::db_edit_row_id_value(b.defs[last], values[last]) : u->row_id;
  }
  if (log_descriptor > 0 && !u->by_row)
    if (int rc = log_rows_to_update(s, *u, log_descriptor)) return rc;
  Db2ArchivedChanges archived;
  if (u->archived)
    if (int rc = db_archived_edit_hooks()->close_and_copy(s, u->archived_reg, u->target,
                                                          u->by_row || u->each_row ? u->key : u->where,
                                                          u->by_row || u->each_row ? &u->id : nullptr, &archived))
      return rc;
  (void)u->statement->endResult();
  const SQLRETURN r = u->statement->executeBound();
  if (r == SQL_NO_DATA) return QO_NO_ROWS_UPDATED;
  if (!SQL_SUCCEEDED(r)) {
    DB_CLI_ERROR record{};
    db_cli_get_diag_record(&record, inst, u->statement->statement(), r);
    db_cli_set_stream_xerr(s, record);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_execute_update_table  Execute Error (%d).\n", int(r));
    if (u->archived) (void)db_archived_edit_hooks()->undo(s, u->archived_reg, u->target, &archived);
    int rc = QO_DB_IO_ERROR;
    if (s->archive_import) vyr::cli::db_stream_archive_error_add(s, indicators, values, &rc);
    return rc;
  }
  // A count the driver does not know (-1) is no answer that nothing changed.
  SQLLEN rows = -1;
  if (!SQL_SUCCEEDED(u->statement->affectedRows(&rows))) rows = -1;
  if (rows == 0) return QO_NO_ROWS_UPDATED;
  if (log_descriptor > 0 && u->by_row)
    if (int rc = log_updated_row(s, *u, log_descriptor)) return rc;
  // The running envelope of what the stream wrote.
  if (b.shape_index >= 0 && u->layer && indicators[b.shape_index] != DB_IND_NULL)
    vyr::cli::db_stream_extend_edit_extent_by_feature(
        s, u->layer->coordref, static_cast<const COMPRESSED_FEATURE*>(values[b.shape_index]),
        {KX_TYPE_Z_FLAG, KX_TYPE_M_FLAG});
  return 0;
}

// A condition's rows one by one, each with its documents; the log takes them before.
int update_one_by_one(DB_STREAM* s, Db2UpdateState& u, const int16_t* indicators, void** values,
                      int32_t log_descriptor) {
  const U restriction = u.archived ? db_archived_open_only(!u.where.empty()) : U();
  return db_update_each_row(
      s, u.target, u.key, u.where, restriction,
      [&] { return log_descriptor > 0 ? log_rows_to_update(s, u, log_descriptor) : 0; },
      [&](int64_t id) {
        u.id = id;
        return db_stream_xml_update_row(s, id, int16_t(u.buffers.defs.size()), indicators, values,
                                        [&](const int16_t* i, void* const* v) {
                                          return execute_update(s, i, const_cast<void**>(v), 0);
                                        });
      });
}

// The row a one-row update addresses: its set-up's, or the key behind the columns set.
int64_t row_id_of(const Db2UpdateState& u, void* const* values) {
  if (u.row_id != -1 || !u.bound || u.buffers.defs.empty() || !values[u.buffers.defs.size() - 1]) return u.row_id;
  return vyr::cli::db_edit_row_id_value(u.buffers.defs.back(), values[u.buffers.defs.size() - 1]);
}

}  // namespace

}  // namespace vyr::db2

extern "C" {

int DB_stream_init_update_table(DB_STREAM* stream, const DB_REGINFO* registration, const VYRWCHAR* table,
                                int16_t column_count, const VYRWCHAR* const* columns, VYRWCHAR* where) {
  // The where buffer is the stream's from here on: freed whatever happens.
  std::u16string w;
  try {
    if (where) w = vyr::core::wstr(where);
  } catch (const std::bad_alloc&) {
    std::free(where);
    return QO_OUT_OF_MEMORY;
  }
  std::free(where);
  if (!table || column_count <= 0 || !columns) return QO_INVALID_POINTER;
  return vyr::db2::db_edit_guarded(stream, [&] {
    return vyr::db2::init_update_table(stream, registration, table, column_count, columns, w);
  });
}

int DB_stream_init_set_row(DB_STREAM* stream, const DB_REGINFO* registration, int64_t row_id, int16_t column_count,
                           VYRWCHAR** columns, int32_t*) {
  if (!registration || column_count <= 0 || !columns) return QO_INVALID_POINTER;
  return vyr::db2::db_edit_guarded(stream, [&] {
    return vyr::db2::init_set_row(stream, registration, row_id, column_count, columns);
  });
}

int DB_stream_init_set_noreg_row(DB_STREAM* stream, const VYRWCHAR* table, int16_t column_count, VYRWCHAR** columns) {
  if (!table || column_count <= 0 || !columns) return QO_INVALID_POINTER;
  return vyr::db2::db_edit_guarded(stream, [&] {
    return vyr::db2::init_set_noreg_row(stream, table, column_count, columns);
  });
}

// The columns' types are DB2's, described from the table: the caller's definitions must
// be the same count.
int DB_stream_init_update_buffer(DB_STREAM* stream, int16_t column_count, const DB_COLUMN_DEF*) {
  return vyr::db2::db_edit_guarded(stream, [&]() -> int {
    vyr::db2::Db2UpdateState* u = vyr::db2::update_state(stream);
    if (!u) return QO_NOT_SET_UP;
    if (u->bound) return 0;
    return vyr::db2::update_set_up(stream, *u, column_count);
  });
}

int DB_stream_execute_update_table(DB_STREAM* stream, const int16_t* indicators, void** values,
                                   int32_t log_descriptor) {
  if (!indicators || !values) return QO_INVALID_POINTER;
  return vyr::db2::db_edit_guarded(stream, [&]() -> int {
    vyr::db2::Db2UpdateState* u = vyr::db2::update_state(stream);
    if (!u || u->by_row) return QO_NOT_SET_UP;
    if (u->each_row) return vyr::db2::update_one_by_one(stream, *u, indicators, values, log_descriptor);
    return vyr::db2::execute_update(stream, indicators, values, log_descriptor);
  });
}

// The row is addressed by the key its set-up named (the registration's row-id column, or
// the no-registration key column), whatever key the caller names.
int DB_stream_execute_update_row(DB_STREAM* stream, const int16_t* indicators, void** values, int32_t, VYRWCHAR*,
                                 int32_t log_descriptor) {
  if (!indicators || !values) return QO_INVALID_POINTER;
  return vyr::db2::db_edit_guarded(stream, [&]() -> int {
    vyr::db2::Db2UpdateState* u = vyr::db2::update_state(stream);
    if (!u || !u->by_row) return QO_NOT_SET_UP;
    return vyr::db2::db_stream_xml_update_row(stream, vyr::db2::row_id_of(*u, values), int16_t(u->buffers.defs.size()),
                                              indicators, values, [&](const int16_t* i, void* const* v) {
                                                return vyr::db2::execute_update(stream, i, const_cast<void**>(v),
                                                                                log_descriptor);
                                              });
  });
}

}  // extern "C"
