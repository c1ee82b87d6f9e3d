// The SQL stream of the Altibase build: the stream record, the description of a result
// (a shape column is one because of its SQL type, and is fetched as binary), the paging
// clause whose offset counts from 1, and the one-row fetch with the geometry values
// turned into the caller's shapes.
#include "stream/ab_stream.h"

#include <cstdlib>
#include <cstring>

#include "stream/ab_geometry.h"
#include "stream/ab_stream_buffers.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/light_row_buffers.h"
#include "vyr/light/light_stream_sql.h"
#include "vyr/light/odbc/light_types.h"

namespace vyr::altibase {

namespace {

// Supplies the Altibase steps of a stream and hands them as callbacks to the shared vyr::light
// routines, which carry the common flow. A statement is prepared, described, executed and fetched
// row by row through the exported functions at the end. Describing does more than fill its output
// arrays: it records in the stream the shape column's index and storage kind, and has a layer made
// if there is none. Fetching relies on that index to find the value to decode.
constexpr uint32_t kSizeCap = 2147483647u;
// Longest column name read from the driver; the definition keeps 31 characters.
constexpr SQLSMALLINT kNameBuffer = 258;
constexpr int kNameKept = 128;
constexpr const char16_t* kPagingClause = u" LIMIT ?,?";

// A missing instance or server configuration counts as 64-bit integers being off.
bool int64_enabled(DB_INSTANCE* inst) { return inst && inst->server_config && inst->server_config->int64types; }

// The statement ends in the paging clause (its first occurrence, any case).
bool ends_in_paging_clause(const VYRWCHAR* sql) {
  // For "SELECT A FROM T LIMIT ?,?" n is 25 and k is 10; the match at 15 ends at 25, so the answer
  // is true. A single blank after the clause makes n 26 and the answer false, as does other
  // spacing inside it.
  const int32_t n = MUB_wstrlen(sql), k = MUB_wstrlen(kPagingClause);
  for (int32_t at = 0; at + k <= n; ++at)
    if (MUB_wstrncasecmp(sql + at, kPagingClause, k) == 0) return at + k == n;
  return false;
}

// The shape column of the current row decoded into the caller's shape.
int copy_feature_column(DB_STREAM* s) {
  // The length goes in before the call, since db_copy_feature_row is given nothing but the stream.
  // The index counts from 0 and was set by db_describe_select.
  s->sql.row_lengths[s->spatial_column_index] = s->sql.lengths[s->spatial_column_index];
  return db_copy_feature_row(s);
}

// Has the signature db_stream_fetch_row_with takes as its callback, and adds the shape decoding
// step to the shared row fetch.
int fetch_attr_row(DB_STREAM* s, void** values, int16_t* indicators) {
  return vyr::light::db_fetch_row_values(s, values, indicators, copy_feature_column);
}

}  // namespace

int db_map_dbms_to_vyr_type(DB_INSTANCE* inst, const VYRWCHAR* name, int16_t sql_type, uint32_t char_size,
                            uint32_t size, int16_t digits, int16_t nullable, DB_COLUMN_DEF* out,
                            int32_t* buffer_length, int16_t* c_type) {
  // Sizes come in unsigned while the buffer length goes out as a signed 32-bit number, so they are
  // held to its maximum: 4294967295 becomes 2147483647.
  if (char_size > kSizeCap) char_size = kSizeCap;
  if (size > kSizeCap) size = kSizeCap;
  // Altibase's own numbers and the types it maps otherwise than ODBC's defaults.
  int16_t as = sql_type;
  // Decided on the driver's own type, because `as` is about to become SQL_LONGVARBINARY for shapes
  // and BLOBs alike and could no longer tell them apart.
  const bool shape = sql_type == SQL_BINARY || sql_type == AB_SQL_GEOMETRY;
  if (sql_type == AB_SQL_CLOB) as = SQL_LONGVARCHAR;
  if (sql_type == AB_SQL_BLOB || shape) as = SQL_LONGVARBINARY;
  // The shared mapper sees a decimal as an unknown type, so its own SQL_DECIMAL case is not used.
  if (sql_type == SQL_DECIMAL) as = SQL_UNKNOWN_TYPE;
  light_map_dbms_to_vyr_type(int64_enabled(inst), name, as, char_size, size, digits, nullable, out, buffer_length,
                             c_type);
  // Must follow the mapper, which was told only of a long binary and fills in the type itself.
  if (shape) out->type = DB_CT_SHAPE;
  // A 64-bit number kept as a double is fetched as one; timestamps in the ODBC 3 form.
  if (*c_type == SQL_C_SBIGINT && out->type == DB_CT_DOUBLE) *c_type = SQL_C_DOUBLE;
  if (*c_type == SQL_C_TIMESTAMP) *c_type = SQL_C_TYPE_TIMESTAMP;
  return 0;
}

// Asks the cursor for the column's SQL type and, only for a shape, whether it may be null. Both
// answers are zeroed first, so a column that is no shape leaves them 0. A driver that answers that
// nullability is unknown gives 0 as well.
int db_verify_spatial_col(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor** holder, SQLUSMALLINT n,
                          int32_t* is_spatial, int32_t* nullable) {
  *is_spatial = 0;
  *nullable = 0;
  SQLLEN type = 0;
  SQLRETURN rc = (*holder)->resultColumnAttribute(n, SQL_DESC_TYPE, nullptr, 0, nullptr, &type);
  if (!db_cli_ok(rc)) return vyr::light::db_describe_failed(inst, stream, holder, rc);
  const int32_t sql_type = static_cast<int32_t>(type);
  if (sql_type != SQL_BINARY && sql_type != AB_SQL_GEOMETRY) return 0;
  *is_spatial = 1;
  SQLLEN null_answer = 0;
  rc = (*holder)->resultColumnAttribute(n, SQL_DESC_NULLABLE, nullptr, 0, nullptr, &null_answer);
  if (!db_cli_ok(rc)) return vyr::light::db_describe_failed(inst, stream, holder, rc);
  *nullable = null_answer == SQL_NULLABLE ? 1 : 0;
  return 0;
}

// Adds the stream's bookkeeping to db_verify_spatial_col. Without a stream only the two answers
// are given. Columns count from 1 in the cursor and from 0 in the stream's arrays, hence n - 1.
// The layer is made once, so a second shape column finds it in place.
int S_is_spatial_udt_col(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor** holder, SQLUSMALLINT n,
                         int32_t* is_spatial, int32_t* nullable) {
  if (int rc = db_verify_spatial_col(inst, stream, holder, n, is_spatial, nullable)) return rc;
  if (!*is_spatial || !stream) return 0;
  stream->sql.column_storage_kinds[n - 1] = AB_STORAGE_GEOMETRY;
  // The layer's reference is the edited table's, else the unknown one; the stream's own
  // SRID stays as the caller set it.
  if (!stream->common.layer) return vyr::light::db_stream_make_layer(inst, stream, true);
  return 0;
}

// Describes each result column into arrays that reach the caller only after the last column has
// succeeded. Until then this function owns them, and every failure inside the loop must leave
// through give_up, which frees all three.
int db_describe_select(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor** holder, int16_t* count,
                       DB_COLUMN_DEF** columns, int32_t** buffer_lengths, int16_t** c_types) {
  SQLSMALLINT n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t* lengths = nullptr;
  int16_t* types = nullptr;
  if (int arc = vyr::light::db_describe_start(inst, stream, holder, count, columns, buffer_lengths, c_types, &n, &defs,
                                              &lengths, &types))
    return arc;
  auto give_up = [&](int code) {
    vyr::light::db_describe_arrays_free(defs, lengths, types);
    return code;
  };
  for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(n); ++c) {
    VYRWCHAR name[kNameBuffer + 1] = {};
    SQLSMALLINT name_length = 0, sql_type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLRETURN rc = (*holder)->describeResultColumn(c, reinterpret_cast<SQLWCHAR*>(name), kNameBuffer, &name_length,
                                                   &sql_type, &size, &digits, &nullable);
    if (!db_cli_ok(rc)) return give_up(vyr::light::db_describe_failed(inst, stream, holder, rc));
    // The array is zeroed and longer than this position, so the name is terminated here whatever
    // the driver wrote, and is cut to 128 characters before the mapper sees it.
    name[kNameKept] = 0;
    // SQLULEN can be 64 bits wide; the low 32 serve as both the character size and the size.
    const auto low = static_cast<uint32_t>(size & 0xffffffffu);
    db_map_dbms_to_vyr_type(inst, name, sql_type, low, low, digits, nullable, &defs[c - 1], &lengths[c - 1],
                            &types[c - 1]);
    // An unknown type goes on to the second check too, because the column attribute may still
    // report it as a shape. If it does not, the mapped definition stands.
    if (sql_type != SQL_UNKNOWN_TYPE && sql_type != SQL_BINARY && sql_type != AB_SQL_GEOMETRY) continue;
    int32_t spatial = 0, nullable_shape = 0;
    if (int src = S_is_spatial_udt_col(inst, stream, holder, c, &spatial, &nullable_shape)) return give_up(src);
    if (!spatial) continue;
    // With several shape columns the last one wins, and it is the one the fetch decodes.
    if (stream) stream->spatial_column_index = static_cast<int16_t>(c - 1);
    // The mapper marks a shape only by the described type, so a column described as unknown gets
    // its shape type here. The nullable answer from the column attribute replaces the described
    // one.
    defs[c - 1].type = DB_CT_SHAPE;
    defs[c - 1].nullable = nullable_shape;
  }
  *count = n;
  *columns = defs;
  *buffer_lengths = lengths;
  *c_types = types;
  return 0;
}

// Callers here take 32-bit C types, while db_describe_select fills 16-bit ones; the shared routine
// stands between the two.
int db_describe_sql_stmt(DB_INSTANCE* inst, const VYRWCHAR* sql, int16_t* count, DB_COLUMN_DEF** columns,
                         int32_t** buffer_lengths, int32_t** c_types) {
  return vyr::light::db_describe_sql_stmt_with(inst, sql, count, columns, buffer_lengths, c_types, db_describe_select);
}

// Passed as a callback by db_stream_execute_sql, so its signature must stay what
// db_stream_execute_with expects.
int db_stream_set_parameter_values(DB_STREAM* stream, vyr::odbc::CliCursor* cursor, int32_t first) {
  return vyr::light::db_stream_bind_parameters(stream, cursor, first, {SQL_BINARY, SQL_DATE});
}

// The value types stay as the describe set them.
int db_stream_execute_sql(DB_STREAM* stream) {
  return vyr::light::db_stream_execute_with(stream, db_init_attr_array, db_stream_set_parameter_values, false);
}

}  // namespace vyr::altibase

using namespace vyr::altibase;

extern "C" {

int DB_stream_init(DB_STREAM** out, DB_INSTANCE* inst, const DB_STREAM_CALLER* caller,
                   const DB_STREAM_OPTIONS* options) {
  return vyr::light::db_stream_create(out, inst, caller, options);
}

int DB_stream_set_noreg_dml_mode(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* column, int32_t mode) {
  if (!stream) return 0;
  DB_INSTANCE* inst = stream->common.instance;
  // A refused name leaves the stream as it was; a cut key would be another column.
  if (column && vyr::core::wlen(column) > LIGHT_NAME_LEN - 1) return QO_NAME_TOO_LONG;
  // The name is parsed into locals and copied only on success, which keeps the stream unchanged
  // when parsing fails. The database part is dropped. Without a table or an instance the stream
  // keeps its present owner and table.
  if (table && inst) {
    VYRWCHAR database[LIGHT_NAME_LEN] = {}, owner[LIGHT_OWNER_LEN] = {}, name[LIGHT_TABLE_LEN] = {};
    if (int rc = light_parse_table_name(inst, table, inst->current_user, database, owner, name, nullptr)) return rc;
    vyr::core::wcopy(stream->sql.owner, LIGHT_OWNER_LEN, owner);
    vyr::core::wcopy(stream->sql.table, LIGHT_TABLE_LEN, name);
  }
  stream->noreg_dml_mode = mode;
  // Emptied first because MUB_wstrncat appends to what is there. A null column therefore clears
  // the earlier key.
  stream->rowid_column[0] = 0;
  if (column) MUB_wstrncat(stream->rowid_column, column, LIGHT_NAME_LEN - 1);
  return 0;
}

// The attribute buffers go first, while array_insert still holds the value they are to be freed
// by; the record reset comes after. The geometry handle and buffer are released on every close,
// whatever free_all says.
int DB_stream_close(DB_STREAM* stream, int32_t /*free_state*/, int32_t free_all) {
  if (!stream) return 0;
  db_free_attribute_buffers(stream, stream->array_insert);
  vyr::light::db_stream_record_reset(stream, free_all);
  db_altibase_geometry_free(stream);
  return 0;
}

// A close with free_all set; a null stream is accepted and gives 0.
int DB_stream_free(DB_STREAM* stream) {
  if (!stream) return 0;
  DB_stream_close(stream, 1, 1);
  return 0;
}

int DB_stream_prepare_sql(DB_STREAM* stream, const VYRWCHAR* sql, int32_t /*flag*/) {
  const int rc = vyr::light::db_stream_prepare_with(stream, sql, u"SHOWVYR DbServer", db_stream_prepare_sql);
  if (rc != 0) return rc;
  // Worked out anew after each successful prepare, so a shift from an earlier statement does not
  // linger. It is 1 only when the text ends in the paging clause and the statement has no server
  // name parameter. As Altibase counts the offset from 1, the first row is 1 there, not 0.
  stream->sql.limit_offset_shift = !stream->sql.server_name_param && ends_in_paging_clause(sql) ? 1 : 0;
  return 0;
}

int DB_stream_describe_sql(DB_STREAM* stream, const DB_REGINFO* /*registration*/, int16_t* count, DB_COLUMN_DEF** defs,
                           QO_LAYER*** layers, int32_t** spatial_kinds) {
  return vyr::light::db_stream_describe_with(stream, count, defs, layers, spatial_kinds, db_describe_select);
}

int DB_stream_execute_query(DB_STREAM* stream, int32_t /*log_descriptor*/, int32_t /*rebuild*/,
                            const DB_STATE_SELECT* /*state_select*/, void** values) {
  return vyr::light::db_stream_execute_query_with(stream, values, db_stream_execute_sql);
}

// The logging flag is ignored and filter_results is never written, so callers must not read an
// answer from it.
int DB_stream_fetch_row(DB_STREAM* stream, int32_t /*add_to_log*/, void** values, int16_t* indicators,
                        int32_t* /*filter_results*/, int64_t* row_id) {
  return vyr::light::db_stream_fetch_row_with(stream, values, indicators, row_id, fetch_attr_row);
}

int DB_stream_get_blob_segment(DB_STREAM* stream, int16_t column, int32_t size, int32_t* length, void* buffer) {
  return vyr::light::db_stream_get_blob_segment(stream, column, size, length, buffer);
}

// The stream's SRID is not changed.
int DB_stream_set_coordref(DB_STREAM* stream, int16_t column, KxCoordRef* coordref) {
  return vyr::light::db_stream_set_coordref_with(stream, column, coordref, false);
}

int DB_table_get_column_defs(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table,
                             const DB_REGINFO* registration, int16_t count, const VYRWCHAR* const* columns,
                             DB_COLUMN_DEF** definitions, QO_LAYER*** layers) {
  // The stream's instance stands in for a missing one, and must do so before the test below and
  // the clearing of the instance's error record. When the pointers are refused, that record is
  // left as it was.
  if (!inst && stream) inst = stream->common.instance;
  if (!inst || !definitions) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  return vyr::light::db_table_get_column_defs_with(inst, stream, table, registration, count, columns, definitions,
                                                   layers, db_describe_select);
}

}  // extern "C"
