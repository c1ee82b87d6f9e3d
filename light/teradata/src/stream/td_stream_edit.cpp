// Row editing of tables the engine has not registered: inserts prepared and bound once
// per stream, updates of single rows by a key column, deletes by condition, by key
// batches and as one prepared statement. Shapes travel as well-known text with their
// SRID through the DBMS's geometry constructor.
#include <cstdlib>
#include <cstring>
#include <string>

#include "vyr/core/format.h"
#include "vyr/backend_api.h"
#include "connection/td_instance.h"
#include "catalog/td_names.h"
#include "catalog/td_privileges.h"
#include "stream/td_stream.h"
#include "vyr/light/light_row_edit.h"
#include "vyr/light/light_stream_sql.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/light/odbc/light_table_ddl.h"
#include "vyr/light/odbc/names.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"
#include "vyr/light/odbc/light_sref.h"

// Writes the SQL for row edits, binds buffers owned by the stream to its markers and runs it row
// after row by refilling those buffers. An insert takes three calls in order:
// DB_stream_init_insert_noreg_table describes and prepares, DB_stream_init_array_insert lays out
// and binds, DB_stream_execute_insert_table copies and executes. An update needs the edit mode and
// DB_stream_init_update_buffer; its first execution prepares and binds. The steps share the
// stream's SQL record, above all the column definitions, length cells, text buffer and spatial
// column index. Deletes are passed on to the light family's routines.
#define TD_FAMILY "dbinsert"

namespace vyr::teradata {

namespace row_edit {

// Capacity of the shape parameter's text, terminator included.
constexpr int64_t kWktCapacity = 37746432;
// Key values per DELETE statement.
constexpr const char16_t* kShapeMarker = u"NEW ST_Geometry(CAST(? AS CLOB), ?)";

// The length or NULL indicator of column i. Its address is bound to the statement and read at
// execution, so writing the cell is enough to change the next row.
SQLLEN* cell(DB_STREAM* s, int i) { return vyr::light::db_edit_cell(s, i); }
int alloc_cells(DB_STREAM* s, int32_t count) { return vyr::light::db_edit_alloc_cells(s, count); }
int layout_values(DB_STREAM* s, const char* who) { return vyr::light::db_edit_layout_values(s, who); }

int prepare_for_stream(DB_STREAM* s, const std::u16string& sql) {
  return vyr::light::db_prepare_for_stream(s, sql.c_str());
}

// Every name of an insert or update passes the name rule before it is written.
int check_column_names(int16_t count, const VYRWCHAR* const* names) {
  return vyr::light::db_check_column_names(count, names);
}

std::u16string table_name(const DB_STREAM* s) { return vyr::light::db_edit_table_name(s); }

int grow_wkt_buffer(DB_STREAM* s) { return vyr::light::db_grow_text_buffer(s, kWktCapacity); }

int16_t date_c_type(const DB_STREAM* s, int i) { return vyr::light::db_edit_date_c_type(s, i); }

// The caller's ODBC failure of a stream statement: diagnostic kept, statement freed.
int stream_failure(DB_STREAM* s, SQLRETURN rc) { return db_stream_fail(s, rc); }

}  // namespace row_edit

// Release 14 has keeps_z false and release 15 true; the last argument, for measures, is false for
// both. The stream must have an instance, since the release is read from it.
int S_feature_to_wkt(DB_STREAM* stream, COMPRESSED_FEATURE* shape, KxCoordRef* coordref, char* buffer,
                     int64_t capacity) {
  // Measures are never stored; Z values from release 15 on.
  const bool keeps_z = stream->common.instance->dbms_major >= 15;
  return vyr::light::db_feature_to_wkt(stream, shape, coordref, buffer, capacity, keeps_z, false);
}

namespace row_edit {

// The shape as well-known text in the stream's text buffer.
int copy_shape(DB_STREAM* stream, COMPRESSED_FEATURE* shape, int64_t* length) {
  // Writes into the buffer that S_bind_insert_table has grown and bound, so binding has to come
  // before the first row.
  int rc = S_feature_to_wkt(stream, shape, shape->coordref, stream->wkt_buffer, stream->wkt_buffer_size);
  if (rc == QO_SHAPE_TEXT_TOO_LONG) {
    // The row fails: a shape is never replaced by NULL behind the caller's back.
    MUB_print_vyrerr(stream->common.instance->common.log, VYR_LOG_ERROR,
                     "S_feature_to_wkt returned QO_SHAPE_TEXT_TOO_LONG (%d) ... the row is not written.\n", rc);
    return rc;
  }
  if (rc != 0) return rc;
  *length = SQL_NTS;
  return 0;
}

}  // namespace row_edit

// Fills memory that is already bound; shapes go through copy_shape, which the shared row copier
// calls back.
int S_copy_row_data(DB_STREAM* stream, const int16_t* indicators, void* const* values) {
  return vyr::light::db_edit_copy_row(stream, indicators, values, row_edit::copy_shape);
}

// Parameter numbers run ahead of column numbers, because a shape uses two markers, text and SRID.
// For INTEGER, SHAPE, STRING the integer is marker 1, the shape 2 and 3, the string 4. The same
// binding serves INSERT and UPDATE, since both write their markers in column order.
int S_bind_insert_table(DB_STREAM* stream) {
  using namespace row_edit;
  LIGHT_STREAM_SQL& q = stream->sql;
  DB_INSTANCE* inst = stream->common.instance;
  SQLUSMALLINT number = 0;
  for (int16_t i = 0; i < q.column_count; ++i) {
    const DB_COLUMN_DEF& c = q.columns[i];
    SQLSMALLINT c_type = 0, sql_type = 0;
    SQLULEN size = 0;
    SQLLEN length = 0;
    // The layout step has to have set these addresses; the driver reads from them at each
    // execution.
    SQLPOINTER buffer = q.column_data[i];
    switch (c.type) {
      // Fixed-length types leave size and length at 0, as ODBC takes their width from the C type.
      case DB_CT_SMALLINT: c_type = SQL_C_SHORT, sql_type = SQL_SMALLINT; break;
      case DB_CT_INTEGER: c_type = SQL_C_LONG, sql_type = SQL_INTEGER; break;
      case DB_CT_FLOAT: c_type = SQL_C_FLOAT, sql_type = SQL_FLOAT; break;
      case DB_CT_DOUBLE: c_type = SQL_C_DOUBLE, sql_type = SQL_DOUBLE; break;
      case DB_CT_INT64: c_type = SQL_C_SBIGINT, sql_type = SQL_BIGINT; break;
      case DB_CT_STRING:
      case DB_CT_NSTRING:
        c_type = SQL_C_WCHAR, sql_type = c.type == DB_CT_STRING ? SQL_CHAR : SQL_WCHAR;
        // Room for the terminator is added before doubling to bytes: a size of 10 gives 22, and a
        // negative size counts as 0 and gives 2. Both string kinds are sent as wide characters and
        // differ in the SQL type alone.
        size = SQLULEN(c.size > 0 ? c.size : 0) + 1;
        size *= 2;
        length = SQLLEN(size);
        break;
      // ODBC gives its date and timestamp C types the same numbers as the SQL types, so one value
      // fills both.
      case DB_CT_DATE: c_type = sql_type = date_c_type(stream, i); break;
      case DB_CT_SHAPE:
        // The buffer is grown before its address is taken; growing it after binding could leave
        // the driver with an old address.
        if (int rc = grow_wkt_buffer(stream)) return rc;
        c_type = SQL_C_CHAR, sql_type = SQL_LONGVARCHAR;
        size = SQLULEN(kWktCapacity), length = SQLLEN(kWktCapacity);
        buffer = stream->wkt_buffer;
        break;
      case DB_CT_BLOB:
      case DB_CT_CLOB:
      case DB_CT_NCLOB:
        // The marker's number is used up even though nothing is bound yet, otherwise the columns
        // after it would bind to the wrong markers.
        ++number;  // bound with each row's data
        continue;
      default:
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_bind_insert_table::Invalid column data type (%d)\n",
                         c.type);
        return QO_INVALID_COLUMN_KIND;
    }
    SQLRETURN rc = vyr::light::db_statement(q).bindParameterTo(++number, c_type, sql_type, size, 0, buffer, length,
                                                               cell(stream, i));
    if (!db_cli_ok(rc)) return stream_failure(stream, rc);
    // Goes by the recorded index, not by the type, so the index must point at the shape column
    // before binding starts.
    if (i == stream->spatial_column_index) {
      // The SRID shares the shape's cell: a NULL shape sends a NULL SRID.
      rc = vyr::light::db_statement(q).bindParameterTo(++number, SQL_C_LONG, SQL_INTEGER, 0, 0, &stream->srid, 0,
                                                       cell(stream, i));
      if (!db_cli_ok(rc)) return stream_failure(stream, rc);
    }
  }
  return 0;
}

namespace row_edit {

// Learns the column types from a SELECT over the same columns in the same order as the INSERT, so
// a position in the result is also a position in the insert list. On the way it fills the stream's
// C types and spatial column and, if there is a layer, the layer's names and flags.
int S_noreg_describe_by_column_names(DB_STREAM* s, int16_t count, const VYRWCHAR* const* columns) {
  DB_INSTANCE* inst = s->common.instance;
  LIGHT_STREAM_SQL& q = s->sql;
  std::u16string sql = u"SELECT ";
  for (int16_t i = 0; i < count; ++i) {
    VYRWCHAR owner[TD_OWNER_LEN] = {}, table[TD_TABLE_LEN] = {}, column[TD_COLUMN_LEN] = {};
    // Only the parsed column part goes into the statement; owner and table come from the stream.
    if (int rc = db_parse_column_name(inst, columns[i], q.owner, nullptr, owner, table, column)) return rc;
    if (i) sql += u", ";
    sql += column;
  }
  sql += u" FROM ";
  sql += q.owner;
  sql += u".";
  sql += q.table;
  sql += u" ";
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t* lengths = nullptr;
  int16_t* c_types = nullptr;
  int rc = vyr::light::db_prepare_and_describe(inst, s, sql.c_str(), &n, &defs, &lengths, &c_types, db_describe_select);
  if (rc != 0) return rc;
  q.column_count = n;
  // The stream owns its C types: the old array is released before the new one takes its place. The
  // fetch lengths serve no purpose for an insert and are dropped at once.
  std::free(q.c_types);
  q.c_types = c_types;
  std::free(lengths);
  for (int16_t i = 0; i < n; ++i) {
    if (defs[i].type != DB_CT_SHAPE) continue;
    // Copied out because the definitions are freed at the end of this method, while the INSERT
    // text still needs the name.
    MUB_wstrncpy(q.spatial_column, defs[i].name, TD_COLUMN_LEN - 1);
    q.spatial_column[TD_COLUMN_LEN - 1] = 0;
    QO_LAYER* layer = s->common.layer;
    int32_t code = 0, dimension = 4;
    // Runs without a layer too, so a failed catalogue read fails the description either way; the
    // definitions are still freed before the code is returned.
    rc = S_get_info_from_geom_cols(inst, q.owner, q.table, q.spatial_column, &code, &dimension);
    if (rc == 0 && layer) {
      MUB_wstrncpy(layer->owner, q.owner, QO_LAYER_NAME_LEN - 1);
      MUB_wstrncpy(layer->table_name, q.table, QO_LAYER_TABLE_LEN - 1);
      MUB_wstrncpy(layer->spatial_column, q.spatial_column, QO_LAYER_NAME_LEN - 1);
      int32_t flags = 0;
      db_geometry_type_to_eflags(code, &flags);
      layer->eflags = 0x81 | flags;
      // Dimension 2 leaves the flags alone, 3 and 4 add these bits. A column missing from the
      // catalogue counts as 4 and so gets them as well.
      if (dimension > 2) layer->eflags |= 0x90000;
    }
    break;  // later shape columns are not looked at
  }
  std::free(defs);
  return rc;
}

// For ID and SHAPE the result reads, spacing aside, INSERT INTO owner.table (ID, SHAPE) VALUES (?,
// NEW ST_Geometry(CAST(? AS CLOB), ?)). The describe step must have run, as the shape is
// recognised by the spatial column it recorded. An empty string reports a name that could not be
// parsed.
std::u16string S_noreg_generate_insert_stmt(DB_STREAM* s, int16_t count, const VYRWCHAR* const* columns) {
  DB_INSTANCE* inst = s->common.instance;
  LIGHT_STREAM_SQL& q = s->sql;
  std::u16string sql = u"INSERT INTO ";
  sql += q.owner;
  sql += u".";
  sql += q.table;
  sql += u" ";
  for (int16_t i = 0; i < count; ++i) {
    VYRWCHAR owner[TD_OWNER_LEN] = {}, table[TD_TABLE_LEN] = {}, column[TD_COLUMN_LEN] = {};
    // The describe step refused what does not fit; no statement for a name that slips by.
    if (db_parse_column_name(inst, columns[i], q.owner, nullptr, owner, table, column)) return std::u16string();
    sql += i ? u", " : u"( ";
    sql += column;
    // The first loop records the position that the second loop uses to place the constructor and
    // that S_bind_insert_table uses to bind the SRID.
    if (db_is_spatial_column(s, columns[i])) s->spatial_column_index = i;
  }
  sql += u" ) VALUES ( ";
  for (int16_t i = 0; i < count; ++i) {
    if (i) sql += u", ";
    if (i == s->spatial_column_index) {
      sql += u" ";
      sql += kShapeMarker;
    } else {
      sql += u"? ";
    }
  }
  sql += u" ) ";
  return sql;
}

// The last column is the key's value and stays out of SET; its marker is the one in WHERE. With
// NAME, SHAPE, ID and key ID the markers are 1 for NAME, 2 and 3 for SHAPE, 4 for ID, which is the
// order S_bind_insert_table binds in.
std::u16string S_gen_update_table_row_stmt(DB_STREAM* s, const VYRWCHAR* key_column) {
  LIGHT_STREAM_SQL& q = s->sql;
  std::u16string sql = u"UPDATE " + table_name(s) + u" SET ";
  for (int16_t i = 0; i + 1 < q.column_count; ++i) {
    sql += u" ";
    sql += q.columns[i].name;
    sql += u" = ";
    if (q.columns[i].type == DB_CT_SHAPE)
      sql += kShapeMarker;
    else
      sql += u"?";
    sql += u", ";
  }
  if (sql.size() >= 2 && sql.compare(sql.size() - 2, 2, u", ") == 0) sql.resize(sql.size() - 2);
  sql += u" WHERE ";
  sql += key_column;
  sql += u" = ?";
  return sql;
}

// The UPDATE prepared on the stream and every column bound to its buffers.
int S_init_update_table_row(DB_STREAM* s, const VYRWCHAR* key_column) {
  // Preparing comes first because the bindings are made on the statement it leaves in the stream.
  if (int rc = prepare_for_stream(s, S_gen_update_table_row_stmt(s, key_column))) return rc;
  return S_bind_insert_table(s);
}

int S_execute_update_table(DB_STREAM* s) {
  LIGHT_STREAM_SQL& q = s->sql;
  if (q.param_count > 0) {
    // Caller parameters follow the row's own markers.
    int32_t first = 1;
    // The first free marker: a shape counts two, another column one. NAME, SHAPE and ID take 1 to
    // 4, so the caller's parameters start at 5.
    for (int16_t i = 0; i < q.column_count; ++i) first += i == s->spatial_column_index ? 2 : 1;
    if (int rc = db_stream_set_parameter_values(s, q.cursor, first)) return rc;
  }
  SQLRETURN rc = vyr::light::db_statement(q).executeBound();
  // ODBC answers SQL_NO_DATA when an UPDATE touches no row. It has to be caught before the success
  // test, or a key without a row would be reported as an I/O error.
  if (rc == SQL_NO_DATA) return QO_NO_ROWS_UPDATED;
  if (!db_cli_ok(rc)) {
    DB_INSTANCE* inst = s->common.instance;
    // The diagnostic is copied to the stream by hand instead of through stream_failure, which
    // would free the statement; this way it remains prepared for the next row.
    DB_CLI_ERROR e = odbc_cursor_error(inst, q.cursor, rc);
    db_xerr_set(&s->common.xerr, QO_DB_IO_ERROR, e.native_error, e.message, e.sqlstate);
    return QO_DB_IO_ERROR;
  }
  return 0;
}

}  // namespace row_edit

int S_get_info_from_geom_cols(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                              const VYRWCHAR* column, int32_t* geometry_type, int32_t* dimension) {
  *geometry_type = 0;
  *dimension = 4;
  VYRWCHAR catalogue[64] = {};
  db_make_geocol_table_name(inst, catalogue);
  VYRWCHAR sql[800];
  // The catalogue's name is written into the text, while owner, table and column are passed as
  // values. ST_POLYGON, for instance, comes back as 5, and a type outside the list as 0.
  MUB_wsprintf(sql,
               " SELECT    CASE geom_type    WHEN 'ST_POINT'           THEN %d    WHEN 'ST_LINESTRING'      THEN %d"
               "    WHEN 'ST_POLYGON'         THEN %d    WHEN 'ST_MULTIPOINT'      THEN %d    WHEN "
               "'ST_MULTILINESTRING' THEN %d    WHEN 'ST_MULTIPOLYGON'    THEN %d    ELSE %d    END AS "
               "geometry_type,    coord_dimension  FROM %U  WHERE f_table_schema = ?  AND f_table_name = ?  AND "
               "f_geometry_column = ? ",
               1, 3, 5, 7, 9, 11, 0, catalogue);
  // One element longer than the copy limit and zeroed, so a name that fills the limit is still
  // terminated.
  VYRWCHAR o[TD_OWNER_LEN + 1] = {}, t[TD_TABLE_LEN + 1] = {}, c[TD_COLUMN_LEN + 1] = {};
  MUB_wstrncpy(o, owner, TD_OWNER_LEN);
  MUB_wstrncpy(t, table, TD_TABLE_LEN);
  MUB_wstrncpy(c, column, TD_COLUMN_LEN);
  const vyr::common::CursorParam names[] = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 32}};
  int32_t got[2] = {0, 0};
  int nulls[2] = {0, 0};
  int rc = light_read_ints_by_column_names(inst, sql, names, o, t, c, got, nulls);
  // A NULL type is none; a NULL dimension the widest.
  if (rc == 0) {
    *geometry_type = nulls[0] ? 0 : got[0];
    *dimension = nulls[1] ? 4 : got[1];
  } else if (rc == QO_NO_MORE_ROWS) {
    // An unlisted column is no failure: the defaults 0 and 4 set at the top stand.
    rc = 0;
  }
  return TD_EXIT(inst, rc);
}

}  // namespace vyr::teradata

using namespace vyr::teradata;

extern "C" {

// The order matters: the name checks come before any SQL is written, parsing fills the owner and
// table that the privilege check reads, and describing records the spatial column that the INSERT
// text depends on. Rows cannot be written yet; DB_stream_init_array_insert has to follow.
int DB_stream_init_insert_noreg_table(DB_STREAM* stream, const VYRWCHAR* table, int16_t column_count,
                                      const VYRWCHAR* const* columns) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  db_instance_xerr_clear(inst);
  DB_stream_clear_xerr(stream);
  if (!table || column_count <= 0) return TD_EXIT(stream, QO_INVALID_POINTER);
  // Every name is written into SQL: each must be a name.
  if (int rc = light_check_sql_name(table)) return TD_EXIT(stream, rc);
  if (int rc = row_edit::check_column_names(column_count, columns)) return TD_EXIT(stream, rc);
  LIGHT_STREAM_SQL& q = stream->sql;
  if (int rc = db_parse_table_name(inst, table, db_stream_get_user(stream), nullptr, q.owner, q.table))
    return TD_EXIT(stream, rc);
  q.database[0] = 0;
  if (int rc = db_check_edit_privilege(inst, q.owner, q.table, TD_PRIV_INSERT)) return TD_EXIT(stream, rc);
  // Without a layer, a spatial column left from earlier use is forgotten, so it cannot match one
  // of the new columns. With a layer the name is kept.
  if (!stream->common.layer) q.spatial_column[0] = 0;
  if (int rc = row_edit::S_noreg_describe_by_column_names(stream, column_count, columns)) return TD_EXIT(stream, rc);
  const std::u16string sql = row_edit::S_noreg_generate_insert_stmt(stream, column_count, columns);
  if (sql.empty()) return TD_EXIT(stream, QO_NAME_TOO_LONG);
  if (int rc = row_edit::prepare_for_stream(stream, sql)) return TD_EXIT(stream, rc);
  q.column_count = column_count;
  // The definitions come from the caller with DB_stream_init_array_insert; until then there are
  // none to read.
  q.columns = nullptr;
  return TD_EXIT(stream, row_edit::alloc_cells(stream, column_count));
}

// The definitions are kept by address, not copied, and each executed row reads them again, so the
// caller must keep them alive and unchanged. A prepared statement has to be there already.
int DB_stream_init_array_insert(DB_STREAM* stream, int16_t column_count, const DB_COLUMN_DEF* defs,
                                int32_t /*buffered*/) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  db_instance_xerr_clear(stream->common.instance);
  DB_stream_clear_xerr(stream);
  // Bound once: later calls leave the first call's buffers in place.
  if (stream->array_insert) return TD_EXIT(stream, 0);
  if (!defs || column_count <= 0 || !stream->sql.cursor) return TD_EXIT(stream, QO_INVALID_POINTER);
  stream->sql.column_count = column_count;
  stream->sql.columns = const_cast<DB_COLUMN_DEF*>(defs);
  // Layout gives each column its place in the row buffer, and binding then takes those addresses.
  // The flag below is set after both succeed, so a failed call is not mistaken for a finished one.
  if (int rc = row_edit::layout_values(stream, "DB_stream_init_array_insert")) return TD_EXIT(stream, rc);
  if (int rc = S_bind_insert_table(stream)) return TD_EXIT(stream, rc);
  stream->array_insert = 1;
  return TD_EXIT(stream, 0);
}

int DB_stream_execute_insert_table(DB_STREAM* stream, const int16_t* indicators, void* const* values, int32_t commit,
                                   int32_t /*log_descriptor*/) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  db_instance_xerr_clear(inst);
  DB_stream_clear_xerr(stream);
  LIGHT_STREAM_SQL& q = stream->sql;
  if (!stream->array_insert || !q.cursor) return TD_EXIT(stream, QO_NOT_SET_UP);
  // Comes before the large objects are bound, because the loop below reads the NULL marks that
  // this copy leaves in the cells.
  if (int rc = S_copy_row_data(stream, indicators, values)) return TD_EXIT(stream, rc);
  // Counts markers as S_bind_insert_table does: with SHAPE followed by a BLOB the shape takes 1
  // and 2, the BLOB 3. Only large objects are bound here, since their address and length change
  // with the row.
  SQLUSMALLINT number = 0;
  for (int16_t i = 0; i < q.column_count; ++i) {
    const int32_t type = q.columns[i].type;
    ++number;
    if (type == DB_CT_SHAPE) ++number;
    if (type != DB_CT_BLOB && type != DB_CT_CLOB && type != DB_CT_NCLOB) continue;
    int64_t& cell = q.row_lengths[i];
    const auto* lob = static_cast<const DB_BLOB_VALUE*>(values[i]);
    // A NULL or missing value has length 0. The next line leaves a NULL mark in place and
    // otherwise stores the length, which the driver reads through the bound cell.
    const SQLLEN bytes = cell == SQL_NULL_DATA || !lob ? 0 : lob->length;
    if (cell != SQL_NULL_DATA) cell = bytes;
    const bool binary = type == DB_CT_BLOB;
    // Binds the caller's own memory without a copy, so the data must stay valid until the
    // statement has run.
    SQLRETURN rc = vyr::light::db_statement(q).bindParameterTo(
        number, binary ? SQL_C_BINARY : SQL_C_WCHAR, binary ? SQL_LONGVARBINARY : SQL_LONGVARCHAR, SQLULEN(bytes), 0,
        lob ? lob->data : nullptr, bytes, row_edit::cell(stream, i));
    if (!db_cli_ok(rc)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_stream_execute_insert_table (%d).\n", int(rc));
      db_stream_fail(stream, rc);
      return TD_EXIT(stream, QO_DB_IO_ERROR);
    }
  }
  // Bound before execution so that the fetch below puts the returned identity straight into the
  // instance; without a returned row nothing is stored.
  SQLRETURN rc = vyr::light::db_statement(q).bindColumnTo(1, SQL_C_SBIGINT, &inst->last_aincr_id, 0, nullptr);
  if (!db_cli_ok(rc)) return TD_EXIT(stream, db_stream_fail(stream, rc));
  rc = vyr::light::db_statement(q).executeBound();
  if (!db_cli_ok(rc)) return TD_EXIT(stream, db_stream_fail(stream, rc));
  // The identity value of the new row, when the DBMS returns one.
  SQLSMALLINT result_columns = 0;
  // A failed count is treated like a statement without a result: the row has been written, so it
  // does not fail the insert.
  if (db_cli_ok(vyr::light::db_statement(q).resultColumnCount(&result_columns)) && result_columns > 0) {
    rc = vyr::light::db_statement(q).fetchRow();
    if (!db_cli_ok(rc) && rc != SQL_NO_DATA) return TD_EXIT(stream, db_stream_fail(stream, rc));
  }
  // Moves past this row's result so the prepared statement can run again for the next one;
  // SQL_NO_DATA is the normal answer when nothing is left.
  rc = vyr::light::db_statement(q).nextResult();
  if (!db_cli_ok(rc) && rc != SQL_NO_DATA) return TD_EXIT(stream, db_stream_fail(stream, rc));
  if (commit) return TD_EXIT(stream, DB_trans_auto_commit_control(inst));
  return TD_EXIT(stream, 0);
}

// Rows reach the DBMS as they are executed, so there is nothing to send here; the call just runs
// the auto-commit control that an insert with commit 0 leaves out.
int DB_stream_flush_buffered_inserts(DB_STREAM* stream) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  return TD_EXIT(stream, DB_trans_auto_commit_control(stream->common.instance));
}

int DB_stream_init_set_noreg_row(DB_STREAM* stream, const VYRWCHAR* table, int16_t column_count,
                                 VYRWCHAR** columns) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  // Called back by the shared setup with the privilege it needs. It reads owner and table from the
  // stream, so they must be set by then.
  auto check = [](DB_STREAM* s, int32_t needed) {
    return db_check_edit_privilege(s->common.instance, s->sql.owner, s->sql.table, needed);
  };
  return TD_EXIT(stream, vyr::light::db_edit_init_set_row(stream, table, column_count, columns, check));
}

// Keeps the definitions by address, as the insert does, so they must outlive the updates. The key
// column has to be last, because the UPDATE text leaves the last column out of SET. Nothing is
// prepared until the first row is executed.
int DB_stream_init_update_buffer(DB_STREAM* stream, int16_t column_count, const DB_COLUMN_DEF* defs) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  if (!defs || column_count <= 0) return TD_EXIT(stream, QO_INVALID_POINTER);
  stream->sql.columns = const_cast<DB_COLUMN_DEF*>(defs);
  stream->sql.column_count = column_count;
  return TD_EXIT(stream, row_edit::layout_values(stream, "DB_stream_init_update_buffer"));
}

// Needs the edit mode switched on and the buffers laid out by DB_stream_init_update_buffer;
// otherwise it returns QO_NOT_SET_UP. The first row pays for preparing and binding, later rows
// just copy and execute.
int DB_stream_execute_update_row(DB_STREAM* stream, const int16_t* indicators, void** values, int32_t /*unused*/,
                                 VYRWCHAR* rowid_column, int32_t /*log_descriptor*/) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  if (!stream->noreg_dml_mode) return TD_EXIT(stream, QO_NOT_SET_UP);
  LIGHT_STREAM_SQL& q = stream->sql;
  if (!q.columns || !q.array_buffer_start) return TD_EXIT(stream, QO_NOT_SET_UP);
  // The caller's key column wins when it is not empty; otherwise the one set with the edit mode is
  // used.
  VYRWCHAR key[LIGHT_NAME_LEN] = {};
  if (rowid_column && rowid_column[0])
    MUB_wstrncpy(key, rowid_column, LIGHT_NAME_LEN - 1);
  else
    MUB_wstrncpy(key, stream->rowid_column, LIGHT_NAME_LEN - 1);
  // An empty name is also an output: the stream's key column is written back, so the caller's
  // buffer must have room for a name of LIGHT_NAME_LEN - 1 characters.
  if (rowid_column && !rowid_column[0]) MUB_wstrncpy(rowid_column, stream->rowid_column, LIGHT_NAME_LEN - 1);
  // Must be known before binding, which places the SRID by this index, and before the caller's
  // parameters are numbered.
  for (int16_t i = 0; i < q.column_count; ++i)
    if (q.columns[i].type == DB_CT_SHAPE) stream->spatial_column_index = i;
  // The key column is fixed in the text of the first UPDATE; another name passed with a later row
  // does not change the prepared statement.
  if (!stream->update_prepared) {
    // The last column is skipped because its name is not written into the statement; the key that
    // stands in WHERE is checked on its own below.
    for (int16_t i = 0; i + 1 < q.column_count; ++i)
      if (int rc = light_check_sql_name(q.columns[i].name)) return TD_EXIT(stream, rc);
    if (int rc = light_check_sql_name(key)) return TD_EXIT(stream, rc);
    if (int rc = row_edit::S_init_update_table_row(stream, key)) {
      // A statement that was prepared but not fully bound must not be run, so it is dropped; the
      // flag stays 0 and the next call builds it again.
      db_cli_free_cursor(&q.cursor);
      return TD_EXIT(stream, rc);
    }
    stream->update_prepared = 1;
  }
  if (int rc = S_copy_row_data(stream, indicators, values)) return TD_EXIT(stream, rc);
  return TD_EXIT(stream, row_edit::S_execute_update_table(stream));
}

int DB_stream_delete_where(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* where) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  return TD_EXIT(stream, light_delete_where(stream->common.instance, table, where));
}

// Works from the row ids alone; the registration is not consulted.
int DB_stream_delete_by_ids(DB_STREAM* stream, const DB_REGINFO* /*registration*/, const int64_t* row_ids,
                            int32_t count) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  return TD_EXIT(stream, vyr::light::db_edit_delete_by_ids(stream, row_ids, count));
}

int DB_stream_init_delete_table(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* where) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  return TD_EXIT(stream, vyr::light::db_edit_init_delete(stream, table, where));
}

// Runs the statement set up by DB_stream_init_delete_table. The parameter setter is handed along
// so that the shared routine can fill in the caller's parameters.
int DB_stream_execute_delete_table(DB_STREAM* stream, const DB_REGINFO* /*registration*/) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  return TD_EXIT(stream, vyr::light::db_edit_execute_delete(stream, db_stream_set_parameter_values));
}

}  // extern "C"

#undef TD_FAMILY  // the trace family of this file only
