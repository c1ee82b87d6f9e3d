// Row editing of Altibase tables without registration: the INSERT prepared once per
// stream with a plain marker for every column, the shape sent per row as an Altibase
// geometry value built in the stream's geometry buffer, like the large objects; updates of
// single rows by a key column, and the shared deletes. The geometry kind of a column
// comes from its comment, else from the data.
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog/ab_names.h"
#include "catalog/ab_privileges.h"
#include "stream/ab_geometry.h"
#include "stream/ab_stream.h"
#include "tables/ab_table.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/light/light_probe.h"
#include "vyr/light/light_row_edit.h"
#include "vyr/light/light_stream_sql.h"
#include "vyr/light/odbc/light_table_ddl.h"

namespace vyr::altibase {

namespace {

constexpr int32_t kInsertRight = 8;

// 0 when the current user holds the right on the stream's table, -25 when not.
int check_right(DB_STREAM* s, int32_t needed) {
  DB_INSTANCE* inst = s->common.instance;
  const std::u16string table = vyr::light::db_edit_table_name(s);
  int32_t held = 0;
  int rc = db_get_access_info_tableEx(inst, table.c_str(), nullptr, &held);
  if (rc == QO_DB_IO_ERROR) db_get_access_info_clear(inst);
  if (rc != 0) return rc;
  return (held & needed) == needed ? 0 : QO_NO_PERMISSIONS;
}

// The shape as a geometry value in the stream's buffer; a nil shape goes as NULL.
int copy_shape(DB_STREAM* stream, COMPRESSED_FEATURE* shape, int64_t* length) {
  const int rc = db_feature_to_altibase_geometry(stream, shape);
  if (rc == QO_NIL_SHAPE_NOT_ALLOWED) {
    MUB_print_vyrerr(stream->common.instance->common.log, VYR_LOG_ERROR,
                     "db_feature_to_altibase_geometry returned QO_NIL_SHAPE_NOT_ALLOWED (%d) ... inserting NULL value "
                     "into SHAPE column.\n",
                     rc);
    *length = SQL_NULL_DATA;
    return 0;
  }
  if (rc != 0) return rc;
  *length = stream->geometry_length;
  return 0;
}

int S_copy_row_data(DB_STREAM* stream, const int16_t* indicators, void* const* values) {
  return vyr::light::db_edit_copy_row(stream, indicators, values, copy_shape);
}

// Every column but the large objects and the shape bound once to its slot, marker n+1
// for column n.
int S_bind_insert_table(DB_STREAM* stream) {
  LIGHT_STREAM_SQL& q = stream->sql;
  DB_INSTANCE* inst = stream->common.instance;
  for (int16_t i = 0; i < q.column_count; ++i) {
    const DB_COLUMN_DEF& c = q.columns[i];
    SQLSMALLINT c_type = 0, sql_type = 0;
    SQLULEN size = 0;
    SQLLEN length = 0;
    switch (c.type) {
      case DB_CT_SMALLINT: c_type = SQL_C_SHORT, sql_type = SQL_SMALLINT; break;
      case DB_CT_INTEGER: c_type = SQL_C_LONG, sql_type = SQL_INTEGER; break;
      case DB_CT_FLOAT: c_type = SQL_C_FLOAT, sql_type = SQL_FLOAT; break;
      case DB_CT_DOUBLE: c_type = SQL_C_DOUBLE, sql_type = SQL_DOUBLE; break;
      case DB_CT_INT64: c_type = SQL_C_SBIGINT, sql_type = SQL_BIGINT; break;
      case DB_CT_STRING:
      case DB_CT_NSTRING:
        c_type = SQL_C_WCHAR, sql_type = c.type == DB_CT_STRING ? SQL_CHAR : SQL_WCHAR;
        size = (SQLULEN(c.size > 0 ? c.size : 0) + 1) * 2;
        length = SQLLEN(size);
        break;
      case DB_CT_DATE: {
        const int16_t t = q.c_types ? q.c_types[i] : 0;
        if (t == SQL_C_DATE || t == SQL_C_TIME)
          c_type = sql_type = t;
        else
          c_type = SQL_C_TYPE_TIMESTAMP, sql_type = SQL_DATE;
        break;
      }
      case DB_CT_SHAPE:
        if (!stream->geometry_buffer) {
          stream->geometry_buffer = static_cast<uint8_t*>(std::malloc(AB_GEOMETRY_BUFFER_BYTES));
          if (!stream->geometry_buffer) return QO_OUT_OF_MEMORY;
        }
        continue;
      case DB_CT_BLOB:
      case DB_CT_CLOB:
      case DB_CT_NCLOB: continue;  // bound with each row's data
      default:
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_bind_insert_table::Invalid column data type (%d)\n",
                         c.type);
        return QO_INVALID_COLUMN_KIND;
    }
    SQLRETURN rc = vyr::light::db_statement(q).bindParameterTo(
        SQLUSMALLINT(i + 1), c_type, sql_type, size, 0, q.column_data[i], length, vyr::light::db_edit_cell(stream, i));
    if (!db_cli_ok(rc)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "S_bind_insert_table () = %d,column_index = %d,db_data_type = %d,db_sql_type = %d\n", int(rc),
                       int(i), int(c_type), int(sql_type));
      return vyr::light::db_stream_fail(stream, rc);
    }
  }
  return 0;
}

// This row's large objects and shape bound, marker n+1 for column n.
int bind_row_values(DB_STREAM* stream, void* const* values, const char* who) {
  LIGHT_STREAM_SQL& q = stream->sql;
  DB_INSTANCE* inst = stream->common.instance;
  for (int16_t i = 0; i < q.column_count; ++i) {
    const int32_t type = q.columns[i].type;
    if (type != DB_CT_BLOB && type != DB_CT_CLOB && type != DB_CT_NCLOB && type != DB_CT_SHAPE) continue;
    int64_t& cell = q.row_lengths[i];
    SQLPOINTER data = nullptr;
    SQLLEN bytes = 0;
    if (type == DB_CT_SHAPE) {
      data = stream->geometry_buffer;
      bytes = cell == SQL_NULL_DATA ? 0 : SQLLEN(stream->geometry_length);
    } else {
      const auto* lob = static_cast<const DB_BLOB_VALUE*>(values[i]);
      data = lob ? lob->data : nullptr;
      bytes = cell == SQL_NULL_DATA || !lob ? 0 : lob->length;
    }
    if (cell != SQL_NULL_DATA) cell = bytes;
    const bool binary = type == DB_CT_BLOB || type == DB_CT_SHAPE;
    const SQLSMALLINT sql_type = type == DB_CT_SHAPE ? SQL_BINARY : binary ? SQL_LONGVARBINARY : SQL_LONGVARCHAR;
    SQLRETURN rc = vyr::light::db_statement(q).bindParameterTo(SQLUSMALLINT(i + 1), binary ? SQL_C_BINARY : SQL_C_WCHAR,
                                                               sql_type, SQLULEN(bytes), 0, data, bytes,
                                                               vyr::light::db_edit_cell(stream, i));
    if (!db_cli_ok(rc)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s (%d).\n", who, int(rc));
      vyr::light::db_stream_fail(stream, rc);
      return QO_DB_IO_ERROR;
    }
  }
  return 0;
}

// Geometry type code of a column: the kind its comment records, else the data's.
int S_get_info_from_geom_cols(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                              const VYRWCHAR* column, int32_t* geometry_type) {
  *geometry_type = 0;
  vyr::light::db_instance_xerr_clear(inst);
  int32_t flags = 0;
  int rc = S_get_geometry_type_comment(inst, owner, table, column, &flags);
  if (rc != 0 && rc != QO_GEOMETRY_TYPE_UNKNOWN) return rc;
  if (rc == 0 && flags != 0) {
    vyr::light::db_eflags_to_geometry_type(flags, geometry_type);
    return 0;
  }
  vyr::light::db_instance_xerr_clear(inst);
  const std::u16string c(column);
  const std::u16string sql =
      u" SELECT MAX  (CASE GEOMETRYTYPE (" + c +
      u")    WHEN 'POINT'           THEN 1    WHEN 'LINESTRING'      THEN 3    WHEN 'POLYGON'         THEN 5    WHEN "
      u"'MULTIPOINT'      THEN 7    WHEN 'MULTILINESTRING' THEN 9    WHEN 'MULTIPOLYGON'    THEN 11    ELSE 0    "
      u"END) AS geometry_type,    2 AS coord_dimension  FROM " +
      owner + u"." + table + u"  WHERE " + c + u" IS NOT NULL AND       ISEMPTY (" + c +
      u") = 0 AND       ISVALID (" + c + u") = 1 LIMIT 1";
  int32_t value = 0;
  int ind = 0;
  const vyr::common::CursorParam columns[] = {{DB_CT_INTEGER, 0}};
  vyr::odbc::CliCursor cursor;
  rc = cursor.prepare(inst, nullptr, sql);
  if (rc == 0) rc = cursor.readColumnsAs(columns);
  if (rc == 0) rc = cursor.execute();
  if (rc == 0) rc = cursor.getInt(1, &ind, &value);
  cursor.close();
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
  if (rc == 0 && ind != vyr::common::kCursorNull) *geometry_type = value;
  return 0;
}

// The named columns described with the stream; a shape column's layer gets the kind the
// column holds (never heights or measures).
int S_noreg_describe_by_column_names(DB_STREAM* s, int16_t count, const VYRWCHAR* const* columns,
                                     std::u16string* list) {
  DB_INSTANCE* inst = s->common.instance;
  LIGHT_STREAM_SQL& q = s->sql;
  list->clear();
  for (int16_t i = 0; i < count; ++i) {
    VYRWCHAR database[LIGHT_NAME_LEN] = {}, owner[LIGHT_NAME_LEN] = {}, table[LIGHT_TABLE_LEN] = {},
             column[LIGHT_COLUMN_LEN] = {};
    if (int rc = light_parse_column_name(inst, columns[i], q.owner, database, owner, table, column)) return rc;
    *list += (i ? u", " : u"") + std::u16string(column);
  }
  const std::u16string sql = u"SELECT " + *list + u" FROM " + vyr::light::db_edit_table_name(s) + u" ";
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t* lengths = nullptr;
  int16_t* c_types = nullptr;
  int rc = vyr::light::db_prepare_and_describe(inst, s, sql.c_str(), &n, &defs, &lengths, &c_types, db_describe_select);
  if (rc != 0) return rc;
  std::free(q.c_types);
  q.c_types = c_types;
  std::free(lengths);
  for (int16_t i = 0; i < n && rc == 0; ++i) {
    if (defs[i].type != DB_CT_SHAPE) continue;
    MUB_wstrncpy(q.spatial_column, defs[i].name, LIGHT_NAME_LEN - 1);
    int32_t code = 0;
    rc = S_get_info_from_geom_cols(inst, q.owner, q.table, q.spatial_column, &code);
    if (rc == 0 && s->common.layer) {
      int32_t flags = 0;
      vyr::light::db_geometry_type_to_eflags(code, &flags);
      s->common.layer->eflags = 0x81 | flags;
    }
    break;  // later shape columns are not looked at
  }
  std::free(defs);
  return rc;
}

int S_execute_update_table(DB_STREAM* s, void* const* values) {
  LIGHT_STREAM_SQL& q = s->sql;
  vyr::light::db_instance_xerr_clear(s->common.instance);
  DB_stream_clear_xerr(s);
  // Caller parameters follow the row's own markers (the row's key is the last of them).
  if (q.param_count > 0)
    if (int rc = db_stream_set_parameter_values(s, q.cursor, q.column_count + 1)) return rc;
  if (int rc = bind_row_values(s, values, "S_execute_update_table")) return rc;
  SQLRETURN rc = vyr::light::db_statement(q).executeBound();
  if (rc == SQL_NO_DATA) return QO_NO_ROWS_UPDATED;
  if (!db_cli_ok(rc)) {
    DB_CLI_ERROR e = odbc_cursor_error(s->common.instance, q.cursor, rc);
    db_xerr_set(&s->common.xerr, QO_DB_IO_ERROR, e.native_error, e.message, e.sqlstate);
    return QO_DB_IO_ERROR;
  }
  return 0;
}

}  // namespace

}  // namespace vyr::altibase

using namespace vyr::altibase;

extern "C" {

int DB_stream_init_insert_noreg_table(DB_STREAM* stream, const VYRWCHAR* table, int16_t column_count,
                                      const VYRWCHAR* const* columns) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  vyr::light::db_instance_xerr_clear(inst);
  DB_stream_clear_xerr(stream);
  if (!table || column_count <= 0) return QO_INVALID_POINTER;
  // Every name is written into SQL: each must be a name.
  if (int rc = light_check_sql_name(table)) return rc;
  if (int rc = vyr::light::db_check_column_names(column_count, columns)) return rc;
  LIGHT_STREAM_SQL& q = stream->sql;
  if (int rc = db_parse_table_name(inst, table, vyr::light::db_stream_get_user(stream), nullptr, q.owner, q.table))
    return rc;
  if (int rc = check_right(stream, kInsertRight)) return rc;
  if (!stream->common.layer) q.spatial_column[0] = 0;
  std::u16string list;
  if (int rc = S_noreg_describe_by_column_names(stream, column_count, columns, &list)) return rc;
  std::u16string sql = u"INSERT INTO " + vyr::light::db_edit_table_name(stream) + u" ( " + list + u" ) VALUES ( ";
  for (int16_t i = 0; i < column_count; ++i) {
    VYRWCHAR database[LIGHT_NAME_LEN] = {}, owner[LIGHT_NAME_LEN] = {}, name[LIGHT_TABLE_LEN] = {},
             column[LIGHT_COLUMN_LEN] = {};
    if (int rc = light_parse_column_name(inst, columns[i], q.owner, database, owner, name, column)) return rc;
    if (q.spatial_column[0] && MUB_wstrcasecmp(column, q.spatial_column) == 0) stream->spatial_column_index = i;
    sql += i ? u", ? " : u"? ";
  }
  sql += u" ) ";
  if (int rc = vyr::light::db_prepare_for_stream(stream, sql.c_str())) return rc;
  q.column_count = column_count;
  q.columns = nullptr;
  return vyr::light::db_edit_alloc_cells(stream, column_count);
}

int DB_stream_init_array_insert(DB_STREAM* stream, int16_t column_count, const DB_COLUMN_DEF* defs,
                                int32_t /*buffered*/) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(stream->common.instance);
  DB_stream_clear_xerr(stream);
  // Bound once: later calls leave the first call's buffers in place.
  if (stream->array_insert) return 0;
  if (!defs || column_count <= 0 || !stream->sql.cursor) return QO_INVALID_POINTER;
  stream->sql.column_count = column_count;
  stream->sql.columns = const_cast<DB_COLUMN_DEF*>(defs);
  if (int rc = vyr::light::db_edit_layout_values(stream, "DB_stream_init_array_insert")) return rc;
  if (int rc = S_bind_insert_table(stream)) return rc;
  stream->array_insert = 1;
  return 0;
}

int DB_stream_execute_insert_table(DB_STREAM* stream, const int16_t* indicators, void* const* values, int32_t commit,
                                   int32_t /*log_descriptor*/) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  vyr::light::db_instance_xerr_clear(inst);
  DB_stream_clear_xerr(stream);
  LIGHT_STREAM_SQL& q = stream->sql;
  if (!stream->array_insert || !q.cursor) return QO_NOT_SET_UP;
  if (int rc = S_copy_row_data(stream, indicators, values)) return rc;
  if (int rc = bind_row_values(stream, values, "DB_stream_execute_insert_table")) return rc;
  SQLRETURN rc = vyr::light::db_statement(q).executeBound();
  if (!db_cli_ok(rc)) return vyr::light::db_stream_fail(stream, rc);
  return commit ? DB_trans_auto_commit_control(inst) : 0;
}

int DB_stream_flush_buffered_inserts(DB_STREAM* stream) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  return DB_trans_auto_commit_control(stream->common.instance);
}

int DB_stream_init_set_noreg_row(DB_STREAM* stream, const VYRWCHAR* table, int16_t column_count,
                                 VYRWCHAR** columns) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  return vyr::light::db_edit_init_set_row(stream, table, column_count, columns, check_right);
}

int DB_stream_init_update_buffer(DB_STREAM* stream, int16_t column_count, const DB_COLUMN_DEF* defs) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  if (!defs || column_count <= 0) return QO_INVALID_POINTER;
  stream->sql.columns = const_cast<DB_COLUMN_DEF*>(defs);
  stream->sql.column_count = column_count;
  return vyr::light::db_edit_layout_values(stream, "DB_stream_init_update_buffer");
}

// The row is copied first; the UPDATE is prepared and bound with the first row. Large
// objects and shapes bind their data per row.
int DB_stream_execute_update_row(DB_STREAM* stream, const int16_t* indicators, void** values, int32_t /*unused*/,
                                 VYRWCHAR* rowid_column, int32_t /*log_descriptor*/) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  if (!stream->noreg_dml_mode) return QO_NOT_SET_UP;
  LIGHT_STREAM_SQL& q = stream->sql;
  if (!q.columns || !q.array_buffer_start) return QO_NOT_SET_UP;
  VYRWCHAR key[LIGHT_NAME_LEN] = {};
  MUB_wstrncpy(key, rowid_column && rowid_column[0] ? rowid_column : stream->rowid_column, LIGHT_NAME_LEN - 1);
  if (rowid_column && !rowid_column[0]) MUB_wstrncpy(rowid_column, stream->rowid_column, LIGHT_NAME_LEN - 1);
  for (int16_t i = 0; i < q.column_count; ++i)
    if (q.columns[i].type == DB_CT_SHAPE) stream->spatial_column_index = i;
  if (int rc = S_copy_row_data(stream, indicators, values)) return rc;
  if (!stream->update_prepared) {
    for (int16_t i = 0; i + 1 < q.column_count; ++i)
      if (int rc = light_check_sql_name(q.columns[i].name)) return rc;
    if (int rc = light_check_sql_name(key)) return rc;
    std::u16string sql = u"UPDATE " + vyr::light::db_edit_table_name(stream) + u" SET ";
    for (int16_t i = 0; i + 1 < q.column_count; ++i) sql += (i ? u",  " : u" ") + std::u16string(q.columns[i].name) + u" = ?";
    sql += u" WHERE " + std::u16string(key) + u" = ?";
    int rc = vyr::light::db_prepare_for_stream(stream, sql.c_str());
    if (rc == 0) rc = S_bind_insert_table(stream);
    if (rc != 0) {
      db_cli_free_cursor(&q.cursor);
      return rc;
    }
    stream->update_prepared = 1;
  }
  return S_execute_update_table(stream, values);
}

int DB_stream_delete_where(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* where) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  return light_delete_where(stream->common.instance, table, where);
}

int DB_stream_delete_by_ids(DB_STREAM* stream, const DB_REGINFO* /*registration*/, const int64_t* row_ids,
                            int32_t count) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  return vyr::light::db_edit_delete_by_ids(stream, row_ids, count);
}

int DB_stream_init_delete_table(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* where) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  return vyr::light::db_edit_init_delete(stream, table, where);
}

int DB_stream_execute_delete_table(DB_STREAM* stream, const DB_REGINFO* /*registration*/) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  return vyr::light::db_edit_execute_delete(stream, db_stream_set_parameter_values);
}

}  // extern "C"
