// Column types and result description of the Netezza build: the types its driver
// reports mapped to client types, and the spatial column of a result found by its DBMS
// type name (the maker's package) or by the name SHAPE (another one).
#include <cstdlib>
#include <cstring>

#include "vyr/backend_api.h"
#include "stream/nz_stream.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/light_stream_sql.h"

#define NZ_FAMILY "dbmisc_io"

namespace vyr::netezza {

namespace {

// Column names are read into 32 characters.
constexpr SQLSMALLINT kNameBuffer = 32;
constexpr SQLUSMALLINT kDescLocalTypeName = 29;

// False when the instance or its configuration is absent, so whole numbers too wide for 32 bits
// are then described as DB_CT_DOUBLE.
bool int64_enabled(const DB_INSTANCE* inst) { return inst && inst->server_config && inst->server_config->int64types; }

// Writes the client type, the buffer length and the bound C type together, because the three must
// agree. The bound type may differ from what the driver's type first suggested: NUMERIC(9,0) is
// bound as SQL_C_LONG in 4 bytes.
void set(DB_COLUMN_DEF* out, int32_t type, SQLULEN size, int16_t digits, int32_t* length, int32_t buffer,
         int16_t* c_type, int16_t bound_as) {
  out->type = type;
  out->size = static_cast<int32_t>(size);
  out->decimal_digits = digits;
  *length = buffer;
  *c_type = bound_as;
}

}  // namespace

// Succeeds for unknown types too: they give 0, which db_map_dbms_to_vyr_type turns into
// DB_CT_OTHER with a buffer length of 0.
int map_sql_to_c_type(DB_INSTANCE* inst, int16_t sql_type, int16_t* c_type) {
  switch (sql_type) {
    case SQL_CHAR:
    case SQL_VARCHAR: *c_type = SQL_C_CHAR; break;
    case SQL_WCHAR:
    case SQL_WVARCHAR: *c_type = SQL_C_WCHAR; break;
    case SQL_NUMERIC: *c_type = SQL_C_NUMERIC; break;
    case SQL_INTEGER: *c_type = SQL_C_LONG; break;
    case SQL_SMALLINT: *c_type = SQL_C_SHORT; break;
    case SQL_BIGINT: *c_type = SQL_C_SBIGINT; break;
    case SQL_REAL: *c_type = SQL_C_FLOAT; break;
    case SQL_DOUBLE: *c_type = SQL_C_DOUBLE; break;
    case SQL_TYPE_DATE: *c_type = SQL_C_TYPE_DATE; break;
    case SQL_TYPE_TIME: *c_type = SQL_C_TYPE_TIME; break;
    case SQL_TYPE_TIMESTAMP: *c_type = SQL_C_TYPE_TIMESTAMP; break;
    case SQL_VARBINARY: *c_type = SQL_C_BINARY; break;
    // Long and other types have no client type in this build.
    default: *c_type = 0; break;
  }
  if (inst && inst->conn.exit_trace_always) NZ_EXIT(inst, 0);
  return 0;
}

// Fills one column definition in two steps: map_sql_to_c_type reduces the driver's type to a C
// type, then the switch picks client type, buffer length and final C type from it, with size and
// digits deciding for numbers. The name is cut to the definition's field and stays terminated, as
// the field is zeroed first.
int db_map_dbms_to_vyr_type(DB_INSTANCE* inst, const VYRWCHAR* name, int16_t sql_type, SQLULEN size,
                            int16_t digits, int16_t nullable, DB_COLUMN_DEF* out, int32_t* buffer_length,
                            int16_t* c_type) {
  std::memset(out->name, 0, sizeof out->name);
  if (name) MUB_wstrncat(out->name, name, DB_COLUMN_NAME_LEN - 1);
  // Unknown nullability counts as nullable here; only a definite SQL_NO_NULLS gives 0.
  out->nullable = nullable != SQL_NO_NULLS ? 1 : 0;
  out->decimal_digits = 0;
  int16_t mapped = 0;
  map_sql_to_c_type(inst, sql_type, &mapped);
  // Only the client type depends on the setting: the value is bound as an 8-byte SQL_C_SBIGINT in
  // both cases.
  const int32_t wide_int = int64_enabled(inst) ? DB_CT_INT64 : DB_CT_DOUBLE;
  const int32_t n = int32_t(size);
  switch (mapped) {
    case SQL_C_CHAR:
      // Without the maker's package a character column named SHAPE is marked as a shape and bound
      // as SQL_C_CHAR, while other text is bound wide. For a VARCHAR column db_describe_select
      // then checks the mark with db_verify_spatial_col.
      if (!inst->vyr_st_functions && name && MUB_wa_strcasecmp(name, "SHAPE", 0) == 0)
        set(out, DB_CT_SHAPE, size, 0, buffer_length, n + 1, c_type, SQL_C_CHAR);
      else
        set(out, DB_CT_STRING, size, 0, buffer_length, n + 1, c_type, SQL_C_WCHAR);
      break;
    case SQL_C_WCHAR: set(out, DB_CT_NSTRING, size, 0, buffer_length, n + 1, c_type, SQL_C_WCHAR); break;
    case SQL_C_SHORT: set(out, DB_CT_SMALLINT, size, 0, buffer_length, 2, c_type, SQL_C_SHORT); break;
    case SQL_C_LONG: set(out, DB_CT_INTEGER, size, 0, buffer_length, 4, c_type, SQL_C_LONG); break;
    case SQL_C_SBIGINT: set(out, wide_int, size, 0, buffer_length, 8, c_type, SQL_C_SBIGINT); break;
    // Without decimal digits the precision picks the smallest integer that holds every value:
    // NUMERIC(4,0) fits 2 bytes, NUMERIC(9,0) fits 4, NUMERIC(18,0) fits 8. The rest become
    // floating point, so NUMERIC(6,2) is a float, while NUMERIC(10,2) and NUMERIC(19,0) are
    // doubles.
    case SQL_C_NUMERIC:
      if (digits == 0 && size <= 4)
        set(out, DB_CT_SMALLINT, size, 0, buffer_length, 2, c_type, SQL_C_SHORT);
      else if (digits == 0 && size <= 9)
        set(out, DB_CT_INTEGER, size, 0, buffer_length, 4, c_type, SQL_C_LONG);
      else if (digits == 0 && size <= 18)
        set(out, wide_int, size, 0, buffer_length, 8, c_type, SQL_C_SBIGINT);
      else if (size <= 6)
        set(out, DB_CT_FLOAT, size, digits, buffer_length, 4, c_type, SQL_C_FLOAT);
      else
        set(out, DB_CT_DOUBLE, size, digits, buffer_length, 8, c_type, SQL_C_DOUBLE);
      break;
    case SQL_C_FLOAT: set(out, DB_CT_FLOAT, size, 0, buffer_length, 4, c_type, SQL_C_FLOAT); break;
    case SQL_C_DOUBLE:
      if (size <= 6)
        set(out, DB_CT_FLOAT, size, 0, buffer_length, 4, c_type, SQL_C_FLOAT);
      else
        set(out, DB_CT_DOUBLE, size, 0, buffer_length, 8, c_type, SQL_C_DOUBLE);
      break;
    // Dates, times and timestamps share DB_CT_DATE, so the C type alone tells them apart later.
    // The lengths are those of the ODBC structures: three 16-bit fields make 6 bytes, a timestamp
    // takes 16.
    case SQL_C_TYPE_DATE: set(out, DB_CT_DATE, 0, 0, buffer_length, 6, c_type, SQL_C_TYPE_DATE); break;
    case SQL_C_TYPE_TIME: set(out, DB_CT_DATE, 0, 0, buffer_length, 6, c_type, SQL_C_TYPE_TIME); break;
    case SQL_C_TYPE_TIMESTAMP: set(out, DB_CT_DATE, 0, 0, buffer_length, 16, c_type, SQL_C_TYPE_TIMESTAMP); break;
    case SQL_C_BINARY: set(out, DB_CT_SHAPE, size, 0, buffer_length, n, c_type, SQL_C_BINARY); break;
    default: set(out, DB_CT_OTHER, 0, 0, buffer_length, 0, c_type, 0); break;
  }
  if (inst && inst->conn.exit_trace_always) NZ_EXIT(inst, 0);
  return 0;
}

// Asks the driver for one attribute of column n, the type name or the column name depending on the
// package, and compares it. Both results are 0 for a column that is not spatial; a failed
// attribute call goes through db_describe_failed.
int db_verify_spatial_col(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor** holder, SQLUSMALLINT n,
                          int32_t* is_spatial, int32_t* nullable) {
  *is_spatial = 0;
  *nullable = 0;
  VYRWCHAR attr[21] = {};  // 40 bytes and a terminator
  SQLSMALLINT attr_length = 0;
  const SQLUSMALLINT field = inst->vyr_st_functions ? kDescLocalTypeName : SQLUSMALLINT(SQL_DESC_NAME);
  SQLRETURN rc = (*holder)->resultColumnAttribute(n, field, attr, 40, &attr_length, nullptr);
  if (!db_cli_ok(rc)) return NZ_EXIT(inst, vyr::light::db_describe_failed(inst, stream, holder, rc));
  const bool spatial = inst->vyr_st_functions ? MUB_wa_strcasestr(attr, "GEOMETRY") != nullptr
                                              : MUB_wa_strcasecmp(attr, "SHAPE", 0) == 0;
  if (!spatial) return 0;
  *is_spatial = 1;
  SQLLEN null_answer = 0;
  // The nullability is a numeric attribute, so it comes back through the last argument and no text
  // buffer is passed.
  rc = (*holder)->resultColumnAttribute(n, SQL_DESC_NULLABLE, nullptr, 0, nullptr, &null_answer);
  if (!db_cli_ok(rc)) return NZ_EXIT(inst, vyr::light::db_describe_failed(inst, stream, holder, rc));
  *nullable = null_answer == SQL_NULLABLE ? 1 : 0;
  return 0;
}

// Describes each result column, then settles which of them is the shape. The three arrays are
// handed over only at the end, and the caller then frees them; on a failure inside the loop they
// are freed here and the output pointers are not set from them. With a stream, the shape's
// position, storage kind and layer are recorded in it as well.
int db_describe_select(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor** holder, int16_t* count,
                       DB_COLUMN_DEF** columns, int32_t** buffer_lengths, int16_t** c_types) {
  vyr::odbc::CliCursor* cursor = *holder;
  SQLSMALLINT n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t* lengths = nullptr;
  int16_t* types = nullptr;
  if (int arc = vyr::light::db_describe_start(inst, stream, holder, count, columns, buffer_lengths, c_types, &n, &defs,
                                              &lengths, &types))
    return arc;
  SQLRETURN rc;
  // The code is worked out before the call, so the driver's diagnostic is handled before the
  // arrays go.
  auto give_up = [&](int code) {
    vyr::light::db_describe_arrays_free(defs, lengths, types);
    return code;
  };
  // ODBC counts columns from 1 and the arrays from 0, hence c - 1 throughout.
  for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(n); ++c) {
    VYRWCHAR name[kNameBuffer] = {};
    SQLSMALLINT name_length = 0, sql_type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    rc = cursor->describeResultColumn(c, reinterpret_cast<SQLWCHAR*>(name), kNameBuffer, &name_length, &sql_type, &size,
                                      &digits, &nullable);
    if (!db_cli_ok(rc)) return give_up(vyr::light::db_describe_failed(inst, stream, holder, rc));
    // A name that fills the buffer still ends within it, as the mapping reads up to the
    // terminator.
    name[kNameBuffer - 1] = 0;
    db_map_dbms_to_vyr_type(inst, name, sql_type, size, digits, nullable, &defs[c - 1], &lengths[c - 1],
                            &types[c - 1]);
    // The maker's geometry is known by its type name, another package's by the column
    // name SHAPE on a character column.
    if (!inst->vyr_st_functions && sql_type != SQL_VARCHAR) continue;
    int32_t spatial = 0, nullable_shape = 0;
    rc = db_verify_spatial_col(inst, stream, holder, c, &spatial, &nullable_shape);
    if (rc != 0) return give_up(rc);
    if (!spatial) {
      // Only a recognised spatial column is a shape.
      if (defs[c - 1].type == DB_CT_SHAPE && types[c - 1] == SQL_C_CHAR) defs[c - 1].type = DB_CT_STRING;
      continue;
    }
    // The answer for the spatial column replaces the one from the general description, and here
    // only SQL_NULLABLE counts as nullable.
    defs[c - 1].nullable = nullable_shape;
    if (stream) {
      stream->sql.column_storage_kinds[c - 1] = NZ_STORAGE_ST_GEOMETRY;
      // The stream has a single layer, made at the first shape found and kept afterwards. With
      // several spatial columns spatial_column_index ends on the last of them.
      if (!stream->common.layer) {
        if (int lrc = vyr::light::db_stream_make_layer(inst, stream)) return give_up(lrc);
      }
      stream->spatial_column_index = static_cast<int16_t>(c - 1);
    }
  }
  *count = n;
  *columns = defs;
  *buffer_lengths = lengths;
  *c_types = types;
  return 0;
}

}  // namespace vyr::netezza

extern "C" {

// The named columns of a table as this build describes them (three-part names allowed).
int DB_table_get_column_defs(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table,
                             const DB_REGINFO* registration, int16_t count, const VYRWCHAR* const* columns,
                             DB_COLUMN_DEF** definitions, QO_LAYER*** layers) {
  // Either handle is enough: without an instance the stream's own is used.
  if (!inst && stream) inst = stream->common.instance;
  if (!inst || !definitions) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  // The shared helper does the work and calls back db_describe_select for this build's type
  // mapping.
  return NZ_EXIT(inst, vyr::light::db_table_get_column_defs_with(inst, stream, table, registration, count, columns,
                                                                 definitions, layers, vyr::netezza::db_describe_select));
}

}  // extern "C"

#undef NZ_FAMILY  // the trace family of this file only
