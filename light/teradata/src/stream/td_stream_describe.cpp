// Column types and the description of a result: ODBC SQL types to C types and client
// column types, the spatial column of a result (a column named SHAPE that the driver
// cannot type, fetched as WKT) and the layer record a stream makes for it.
#include <cstdlib>
#include <cstring>
#include <string>

#include "vyr/backend_api.h"
#include "connection/td_instance.h"
#include "catalog/td_names.h"
#include "catalog/td_sref.h"
#include "stream/td_stream.h"
#include "vyr/light/light_stream_sql.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/odbc/light_types.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"

// Turns the driver's view of a result into client column definitions, fetch lengths and C types.
// db_describe_select does the work column by column: it maps the ODBC type first, then overrides
// the mapping for a shape column, then asks for the character set of text columns. The entries for
// an SQL text and for a table's columns hand it as a callback to the light family's shared
// routines. When a stream is given, the description also leaves state on it: storage kinds, the
// shape column's index and a layer. db_is_spatial_column later matches free-text names against the
// names kept in the stream.
#define TD_FAMILY "dbsql_io"

namespace vyr::teradata {

namespace describe {

// Longest column name read from the driver; the client definition keeps 31 characters.
constexpr SQLSMALLINT kNameBuffer = 258;
constexpr int kNameKept = 128;
// The driver's column attribute that tells a Unicode character column (answer 2).
constexpr SQLUSMALLINT kCharsetAttribute = 17689;
constexpr SQLLEN kUnicodeCharset = 2;
constexpr int32_t kUnicodeDefaultCharType = 2;

// A missing instance or server configuration counts as 64-bit integers switched off.
bool int64_enabled(DB_INSTANCE* inst) { return inst && inst->server_config && inst->server_config->int64types; }

}  // namespace describe

int map_sql_to_c_type(int16_t sql_type, int16_t* c_type) { return light_map_sql_to_c_type(sql_type, c_type); }

int db_map_dbms_to_vyr_type(DB_INSTANCE* inst, const VYRWCHAR* name, int16_t sql_type, SQLULEN char_size,
                            SQLULEN size, int16_t digits, int16_t nullable, DB_COLUMN_DEF* out,
                            int32_t* buffer_length, int16_t* c_type) {
  return light_map_dbms_to_vyr_type(describe::int64_enabled(inst), name, sql_type, char_size, size, digits, nullable,
                                    out, buffer_length, c_type);
}

// Decides by the column's name, so the caller has to narrow the candidates by type first. Both
// outputs are zeroed before the first driver call, and a column of another name returns 0 with
// both still 0; a nonzero return means a driver call failed.
int db_verify_spatial_col(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor** holder, SQLUSMALLINT n,
                          int32_t* is_spatial, int32_t* nullable) {
  *is_spatial = 0;
  *nullable = 0;
  VYRWCHAR attr[41] = {};
  SQLSMALLINT attr_length = 0;
  // The capacity is in bytes and leaves out one character: 41 two-byte characters less the
  // terminator make 80 bytes, so the zeroed last element keeps ending the name.
  SQLRETURN rc =
      (*holder)->resultColumnAttribute(n, SQL_DESC_NAME, attr, sizeof attr - sizeof(VYRWCHAR), &attr_length, nullptr);
  if (!db_cli_ok(rc)) return vyr::light::db_describe_failed(inst, stream, holder, rc);
  if (MUB_wa_strcasecmp(attr, "SHAPE", 0) != 0) return 0;
  *is_spatial = 1;
  // The numeric answer arrives through the last argument. An answer of "unknown" ends as 0, the
  // same as a column that refuses NULL.
  SQLLEN null_answer = 0;
  rc = (*holder)->resultColumnAttribute(n, SQL_DESC_NULLABLE, nullptr, 0, nullptr, &null_answer);
  if (!db_cli_ok(rc)) return vyr::light::db_describe_failed(inst, stream, holder, rc);
  *nullable = null_answer == SQL_NULLABLE ? 1 : 0;
  return 0;
}

// A column the driver reports without a type, or as long text, named SHAPE: the DBMS's
// geometry, which travels as WKT.
int S_is_spatial_udt_col(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor** holder, SQLUSMALLINT n,
                         int32_t* is_spatial, int32_t* nullable) {
  return db_verify_spatial_col(inst, stream, holder, n, is_spatial, nullable);
}

// On success the three arrays pass to the caller. The outputs are filled together after the last
// column, so a failure midway hands out no half-filled description from this loop.
int db_describe_select(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor** holder, int16_t* count,
                       DB_COLUMN_DEF** columns, int32_t** buffer_lengths, int16_t** c_types) {
  using namespace describe;
  vyr::odbc::CliCursor* cursor = *holder;
  SQLSMALLINT n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t* lengths = nullptr;
  int16_t* types = nullptr;
  if (int arc = vyr::light::db_describe_start(inst, stream, holder, count, columns, buffer_lengths, c_types, &n, &defs,
                                              &lengths, &types))
    return arc;
  SQLRETURN rc;
  // Frees the working arrays and passes the code through, so each failure inside the loop can
  // leave in one statement.
  auto give_up = [&](int code) {
    vyr::light::db_describe_arrays_free(defs, lengths, types);
    return code;
  };
  // ODBC numbers result columns from 1, the arrays start at 0: column 3 fills entry 2, hence c - 1
  // throughout.
  for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(n); ++c) {
    VYRWCHAR name[kNameBuffer + 1] = {};
    SQLSMALLINT name_length = 0, sql_type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    rc = cursor->describeResultColumn(c, reinterpret_cast<SQLWCHAR*>(name), kNameBuffer, &name_length, &sql_type, &size,
                                      &digits, &nullable);
    if (!db_cli_ok(rc)) return give_up(vyr::light::db_describe_failed(inst, stream, holder, rc));
    // The buffer takes more than the mapping is given; a longer name is cut to 128 characters
    // here.
    name[kNameKept] = 0;
    // The driver reports one size, which serves both as the character size and as the general
    // size.
    db_map_dbms_to_vyr_type(inst, name, sql_type, size, size, digits, nullable, &defs[c - 1], &lengths[c - 1],
                            &types[c - 1]);
    // These two types alone lead to the name check, which saves a driver call for the other
    // columns. Long text under another name keeps the mapping it has just received.
    if (sql_type == SQL_UNKNOWN_TYPE || sql_type == SQL_LONGVARCHAR) {
      int32_t spatial = 0, nullable_shape = 0;
      rc = S_is_spatial_udt_col(inst, stream, holder, c, &spatial, &nullable_shape);
      if (rc != 0) return give_up(rc);
      if (spatial) {
        if (stream) {
          stream->sql.column_storage_kinds[c - 1] = TD_STORAGE_ST_GEOMETRY;
          // A layer the stream already has is kept, and a second shape column finds the one made
          // for the first.
          if (!stream->common.layer) {
            if (int lrc = vyr::light::db_stream_make_layer(inst, stream)) return give_up(lrc);
          }
          stream->spatial_column_index = static_cast<int16_t>(c - 1);
        }
        // Replaces the mapped type, nullability and C type, because the shape arrives as character
        // data; the mapped buffer length stays as it is.
        defs[c - 1].type = DB_CT_SHAPE;
        defs[c - 1].nullable = nullable_shape;
        types[c - 1] = SQL_C_CHAR;
      }
    }
    // Must follow the shape step: a shape mapped as long text is DB_CT_SHAPE by now and is not
    // turned into NCLOB. An instance whose default character type is 2 skips the question; without
    // an instance the driver is asked.
    if ((!inst || inst->default_char_type != kUnicodeDefaultCharType) &&
        (defs[c - 1].type == DB_CT_STRING || defs[c - 1].type == DB_CT_CLOB)) {
      SQLLEN charset = 0;
      rc = cursor->resultColumnAttribute(c, kCharsetAttribute, nullptr, 0, nullptr, &charset);
      if (!db_cli_ok(rc)) return give_up(vyr::light::db_describe_failed(inst, stream, holder, rc));
      // Answer 2 turns STRING into NSTRING and CLOB into NCLOB; with another answer the mapped
      // type stands.
      if (charset == kUnicodeCharset) defs[c - 1].type = defs[c - 1].type == DB_CT_STRING ? DB_CT_NSTRING : DB_CT_NCLOB;
    }
  }
  *count = n;
  *columns = defs;
  *buffer_lengths = lengths;
  *c_types = types;
  return 0;
}

int db_describe_sql_stmt(DB_INSTANCE* inst, const VYRWCHAR* sql, int16_t* count, DB_COLUMN_DEF** columns,
                         int32_t** buffer_lengths, int32_t** c_types) {
  return vyr::light::db_describe_sql_stmt_with(inst, sql, count, columns, buffer_lengths, c_types, db_describe_select);
}

// An unparsable name, or a stream without a recorded spatial column, gives 0. With SHAPE recorded,
// a bare "shape" matches because the column comparison ignores case, while a name qualified by a
// table must also match the stream's table exactly.
int db_is_spatial_column(DB_STREAM* stream, const VYRWCHAR* column) {
  if (!stream || !column || !stream->sql.spatial_column[0]) return 0;
  VYRWCHAR owner[TD_OWNER_LEN] = {}, table[TD_TABLE_LEN] = {}, name[TD_COLUMN_LEN] = {};
  if (db_parse_column_name(stream->common.instance, column, db_stream_get_user(stream), nullptr, owner, table, name))
    return 0;
  if (MUB_wstrcasecmp(name, stream->sql.spatial_column) != 0) return 0;
  if (!table[0]) return 1;
  // The owner decides only when both sides have one; if either is empty, the table comparison
  // alone settles it.
  if (owner[0] && stream->sql.owner[0] && MUB_wstrcmp(owner, stream->sql.owner) != 0) return 0;
  return MUB_wstrcmp(table, stream->sql.table) == 0 ? 1 : 0;
}

#undef TD_FAMILY
#define TD_FAMILY "dbmisc_io"

int db_table_get_column_defs_from_dbms(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table,
                                       const DB_REGINFO* registration, int16_t count, const VYRWCHAR* const* columns,
                                       DB_COLUMN_DEF** definitions, QO_LAYER*** layers) {
  // The stream's own instance stands in for a missing one, so a caller may pass either; with
  // neither, or without a place for the definitions, nothing is attempted.
  if (!inst && stream) inst = stream->common.instance;
  if (!inst || !definitions) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  return TD_EXIT(inst, vyr::light::db_table_get_column_defs_with(inst, stream, table, registration, count, columns,
                                                                 definitions, layers, db_describe_select));
}

}  // namespace vyr::teradata

extern "C" {

int DB_table_get_column_defs(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table,
                             const DB_REGINFO* registration, int16_t count, const VYRWCHAR* const* columns,
                             DB_COLUMN_DEF** definitions, QO_LAYER*** layers) {
  return vyr::teradata::db_table_get_column_defs_from_dbms(inst, stream, table, registration, count, columns,
                                                           definitions, layers);
}

}  // extern "C"

#undef TD_FAMILY  // the trace family of this file only
