/*
 * Prepares and fills the memory behind row edits on a stream, and runs deletes by condition or by
 * row id. For an insert or update, an init call fixes the target table and allocates one length
 * cell per column, db_edit_layout_values gives the columns their slots in one shared buffer, and
 * db_edit_copy_row then writes a row into them. A delete keeps its condition on the stream until
 * db_edit_execute_delete builds the statement, which later calls reuse while delete_prepared
 * stands. All of them work on the stream's sql part, so the table names, cells and prepared flags
 * set by one call are what the next one relies on.
 */
#include "vyr/common/number_type_bytes.h"
#include "vyr/light/light_row_edit.h"

#include <cstdlib>
#include <cstring>

#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/light_stream_sql.h"
#include "vyr/light/odbc/light_table_ddl.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace vyr::light {

namespace {

static_assert(sizeof(SQLLEN) == sizeof(int64_t), "length cells are handed to the driver as they are");

// Bytes of a column's value slot, a multiple of 8; 0 for columns not read from the block.
int32_t slot_bytes(const DB_COLUMN_DEF& c) {
  int64_t n = vyr::common::db_number_type_bytes(c.type);
  if (n == 0) {
    switch (c.type) {
      case DB_CT_STRING:
      // One extra two-byte unit holds the terminator that SQL_NTS relies on; a negative size
      // counts as 0.
      case DB_CT_NSTRING: n = (int64_t(c.size > 0 ? c.size : 0) + 1) * 2; break;
      case DB_CT_DATE: n = 16; break;
      default: n = 0; break;
    }
  }
  // Rounding up keeps the next slot aligned for 8-byte values: a text of size 5 needs (5 + 1) * 2
  // = 12 bytes and gets 16.
  return int32_t((n + 7) / 8 * 8);
}

// The pointers are cleared as well, so a second call, or one after a half-finished allocation,
// does no harm.
void free_cells(DB_STREAM* s) {
  LIGHT_STREAM_SQL& q = s->sql;
  std::free(q.column_data);
  std::free(q.long_lengths);
  std::free(q.row_lengths);
  q.column_data = nullptr;
  q.long_lengths = nullptr;
  q.row_lengths = nullptr;
}

}  // namespace

// Both line bits count as one kind. Exactly one kind gives a specific code, plus 6 for multi:
// 0x40004 becomes 3 + 6 = 9. A mixture such as 0x12, or no kind at all, gives 0 even with the
// multi bit set.
void db_eflags_to_geometry_type(int32_t flags, int32_t* code) {
  constexpr int32_t kPoint = 0x2, kLine = 0x4, kSimpleLine = 0x8, kArea = 0x10, kMulti = 0x40000;
  const bool point = flags & kPoint, line = flags & (kLine | kSimpleLine), area = flags & kArea;
  const int kinds = point + line + area;
  const int multi = (flags & kMulti) ? 6 : 0;
  *code = kinds != 1 ? 0 : (point ? 1 : line ? 3 : 5) + multi;
}

// Not an exact inverse of the function above: codes 8 and 9 both become 0x40004, which converts
// back to 9. An unknown code leaves the flags 0.
void db_geometry_type_to_eflags(int32_t code, int32_t* flags) {
  *flags = 0;
  switch (code) {
    case 0: case 6: *flags = 0x40016; break;
    case 1: *flags = 0x2; break;
    case 2: case 3: *flags = 0x4; break;
    case 4: case 5: *flags = 0x10; break;
    case 7: *flags = 0x40002; break;
    case 8: case 9: *flags = 0x40004; break;
    case 10: case 11: *flags = 0x40010; break;
    default: break;
  }
}

// The address stays valid until the cells are allocated again, so anything bound to it must be
// bound anew after that.
SQLLEN* db_edit_cell(DB_STREAM* s, int i) { return reinterpret_cast<SQLLEN*>(&s->sql.row_lengths[i]); }

bool db_edit_type_ok(int32_t type) {
  return (type >= DB_CT_SMALLINT && type <= DB_CT_SHAPE) || type == DB_CT_INT64 || type == DB_CT_CLOB ||
         type == DB_CT_NSTRING || type == DB_CT_NCLOB;
}

int db_edit_alloc_cells(DB_STREAM* s, int32_t count) {
  free_cells(s);
  LIGHT_STREAM_SQL& q = s->sql;
  const size_t n = size_t(count > 0 ? count : 1);
  q.column_data = static_cast<void**>(std::calloc(n, sizeof(void*)));
  // Each allocation is tried only if the one before it succeeded, so testing the last pointer
  // covers all three.
  q.long_lengths = q.column_data ? static_cast<int64_t*>(std::calloc(n, sizeof(int64_t))) : nullptr;
  q.row_lengths = q.long_lengths ? static_cast<int64_t*>(std::calloc(n, sizeof(int64_t))) : nullptr;
  if (!q.row_lengths) {
    free_cells(s);
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

int db_edit_layout_values(DB_STREAM* s, const char* who) {
  LIGHT_STREAM_SQL& q = s->sql;
  DB_INSTANCE* inst = s->common.instance;
  int64_t total = 0;
  for (int16_t i = 0; i < q.column_count; ++i) {
    // Types are checked before anything is freed, so a refused column leaves the earlier buffer in
    // place.
    if (!db_edit_type_ok(q.columns[i].type)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s::Invalid column data type (%d)\n", who,
                       q.columns[i].type);
      return QO_INVALID_COLUMN_KIND;
    }
    total += slot_bytes(q.columns[i]);
  }
  // Existing cells are kept, which preserves addresses already taken from them; they must have
  // room for column_count entries.
  if (!q.column_data || !q.row_lengths) {
    if (int rc = db_edit_alloc_cells(s, q.column_count)) return rc;
  }
  std::free(q.array_buffer_start);
  // With only slotless columns the total is 0; asking for 8 bytes then makes a null result mean
  // out of memory and nothing else.
  q.array_buffer_start = static_cast<uint8_t*>(std::calloc(size_t(total > 0 ? total : 8), 1));
  if (!q.array_buffer_start) return QO_OUT_OF_MEMORY;
  int64_t at = 0;
  for (int16_t i = 0; i < q.column_count; ++i) {
    // A text of size 5 followed by a date gives offsets 0 and 16, with the next column at 32. A
    // slotless column gets the same address as its successor, so nothing may be written through
    // it.
    q.column_data[i] = q.array_buffer_start + at;
    at += slot_bytes(q.columns[i]);
  }
  return 0;
}

std::u16string db_edit_table_name(const DB_STREAM* s) {
  VYRWCHAR full[LIGHT_OWNER_LEN + LIGHT_TABLE_LEN + 2] = {};
  DB_table_make_name(nullptr, s->sql.owner, s->sql.table, full);
  return full;
}

int16_t db_edit_date_c_type(const DB_STREAM* s, int i) {
  const int16_t t = s->sql.c_types ? s->sql.c_types[i] : SQL_C_TIMESTAMP;
  // Any other C type falls back to a timestamp, the largest of the three forms.
  return (t == SQL_C_DATE || t == SQL_C_TIME) ? t : SQL_C_TIMESTAMP;
}

// The length cell tells the driver how to read the slot: SQL_NULL_DATA for null, SQL_NTS for text,
// 0 for fixed-size values. An error returns at once, with the columns before it already
// overwritten.
int db_edit_copy_row(DB_STREAM* stream, const int16_t* indicators, void* const* values, ShapeCopyFn copy_shape) {
  LIGHT_STREAM_SQL& q = stream->sql;
  DB_INSTANCE* inst = stream->common.instance;
  if (!indicators || !values || !q.columns || !q.row_lengths) return QO_INVALID_POINTER;
  for (int16_t i = 0; i < q.column_count; ++i) {
    const DB_COLUMN_DEF& c = q.columns[i];
    if (!db_edit_type_ok(c.type)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_copy_row_data::Invalid column data type (%d)\n", c.type);
      return QO_INVALID_COLUMN_KIND;
    }
    int64_t& length = q.row_lengths[i];
    // A missing value pointer counts as null whatever its indicator says; the slot keeps its old
    // bytes.
    if (indicators[i] == DB_IND_NULL || !values[i]) {
      length = SQL_NULL_DATA;
      continue;
    }
    void* slot = q.column_data[i];
    switch (c.type) {
      case DB_CT_SMALLINT: std::memcpy(slot, values[i], 2), length = 0; break;
      case DB_CT_INTEGER:
      case DB_CT_FLOAT: std::memcpy(slot, values[i], 4), length = 0; break;
      case DB_CT_DOUBLE:
      case DB_CT_INT64: std::memcpy(slot, values[i], 8), length = 0; break;
      case DB_CT_STRING:
      case DB_CT_NSTRING:
        if (int rc = db_copy_text_value(inst, c, static_cast<const VYRWCHAR*>(values[i]), slot)) return rc;
        length = SQL_NTS;
        break;
      case DB_CT_DATE:
        length = 0;
        db_tm_to_sql_datetime(static_cast<const DB_DATE_VALUE*>(values[i]), db_edit_date_c_type(stream, i), slot);
        break;
      case DB_CT_BLOB:
      case DB_CT_CLOB:
      // Only marked as not null here; no large-object data is copied.
      case DB_CT_NCLOB: length = 0; break;
      case DB_CT_SHAPE: {
        auto* shape = static_cast<COMPRESSED_FEATURE*>(values[i]);
        QO_LAYER* layer = stream->common.layer;
        // The caller's own shape is expanded in place, before copy_shape reads it.
        int32_t krc = MUB_feature_uncompress(1, shape, layer);
        if (krc != 0) return krc == -999 ? QO_OUT_OF_MEMORY : MUB_map_shape_error_to_vyr(krc);
        KxsShapeSetActive(shape);
        // The layer's reference is shared by pointer, not duplicated.
        shape->coordref = layer ? layer->coordref : shape->coordref;
        if (int rc = copy_shape(stream, shape, &length)) return rc;
        break;
      }
      default: break;
    }
  }
  return 0;
}

int db_edit_init_set_row(DB_STREAM* stream, const VYRWCHAR* table, int16_t count, VYRWCHAR** columns,
                         int (*check)(DB_STREAM* stream, int32_t needed)) {
  DB_INSTANCE* inst = stream->common.instance;
  DB_stream_clear_xerr(stream);
  if (!stream->noreg_dml_mode || !stream->rowid_column[0]) return QO_NOT_SET_UP;
  if (!table || !columns || count <= 0) return QO_INVALID_POINTER;
  if (int rc = light_check_sql_name(table)) return rc;
  if (int rc = light_check_sql_name(stream->rowid_column)) return rc;
  LIGHT_STREAM_SQL& q = stream->sql;
  VYRWCHAR database[LIGHT_NAME_LEN] = {};
  if (int rc = light_parse_table_name(inst, table, inst->current_user, database, q.owner, q.table, nullptr)) return rc;
  if (int rc = check(stream, 4)) return rc;
  // The last of the count entries is reserved for the row id column: whatever the caller had there
  // is overwritten, and its buffer must hold LIGHT_NAME_LEN units.
  MUB_wstrncpy(columns[count - 1], stream->rowid_column, LIGHT_NAME_LEN - 1);
  columns[count - 1][LIGHT_NAME_LEN - 1] = 0;
  q.column_count = count;
  // Until column definitions are set again, db_edit_copy_row answers QO_INVALID_POINTER.
  q.columns = nullptr;
  stream->update_prepared = 0;
  return db_edit_alloc_cells(stream, count);
}

int db_edit_init_delete(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* where) {
  DB_INSTANCE* inst = stream->common.instance;
  DB_stream_clear_xerr(stream);
  if (!table) return QO_INVALID_POINTER;
  if (int rc = light_check_sql_name(table)) return rc;
  const VYRWCHAR* condition = light_skip_where(where);
  // The condition is pasted into the statement text after WHERE, so it must be a single
  // expression. No condition means every row is deleted.
  if (condition && !light_sql_is_one_expression(condition)) return QO_INVALID_PARAM_VALUE;
  VYRWCHAR database[LIGHT_NAME_LEN] = {};
  if (int rc = light_parse_table_name(inst, table, db_stream_get_user(stream), database, stream->sql.owner,
                                      stream->sql.table, nullptr))
    return rc;
  std::free(stream->dml_sql);
  stream->dml_sql = nullptr;
  if (condition) {
    stream->dml_sql = MUB_wstrdup(condition);
    if (!stream->dml_sql) return QO_OUT_OF_MEMORY;
  }
  // A new delete prepares anew.
  stream->delete_prepared = 0;
  return 0;
}

int db_edit_execute_delete(DB_STREAM* stream, int (*bind)(DB_STREAM*, vyr::odbc::CliCursor*, int32_t)) {
  DB_INSTANCE* inst = stream->common.instance;
  LIGHT_STREAM_SQL& q = stream->sql;
  if (!q.table[0]) return QO_NOT_SET_UP;
  // The text is built and prepared only for the first run or after a failure; otherwise just the
  // parameters are bound again.
  if (!stream->delete_prepared || !q.cursor) {
    std::u16string sql = u"DELETE FROM " + db_edit_table_name(stream);
    sql += stream->dml_sql ? u" WHERE " + std::u16string(stream->dml_sql) : std::u16string(u" ");
    if (int rc = db_prepare_for_stream(stream, sql.c_str())) return rc;
  }
  if (q.param_count > 0) {
    if (int rc = bind(stream, q.cursor, 1)) {
      stream->delete_prepared = 0;
      return rc;
    }
  }
  SQLRETURN rc = db_statement(q).executeBound();
  if (rc == SQL_NO_DATA) {
    // Matching no row is reported to the caller, but the statement itself is sound and stays
    // prepared.
    stream->delete_prepared = 1;
    return QO_NO_ROWS_DELETED;
  }
  if (!db_cli_ok(rc)) {
    DB_CLI_ERROR e = odbc_cursor_error(inst, q.cursor, rc);
    db_cli_set_instance_xerr(inst, e);
    // The error is recorded on the stream as well as on the instance, so either can be asked for
    // it.
    db_xerr_set(&stream->common.xerr, QO_DB_IO_ERROR, e.native_error, e.message, e.sqlstate);
    stream->delete_prepared = 0;
    return db_cli_error_code(inst, e);
  }
  db_statement(q).endResult();
  stream->delete_prepared = 1;
  return 0;
}

int db_edit_delete_by_ids(DB_STREAM* stream, const int64_t* row_ids, int32_t count) {
  DB_stream_clear_xerr(stream);
  if (!stream->noreg_dml_mode || !stream->rowid_column[0]) return QO_NOT_SET_UP;
  // The owner and table come from an earlier init call on this stream; the prepared delete is not
  // used.
  const std::u16string table = db_edit_table_name(stream);
  return light_delete_by_keys(stream->common.instance, table.c_str(), stream->rowid_column, row_ids, count);
}

}  // namespace vyr::light
