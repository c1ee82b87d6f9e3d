// Row editing of the Netezza build: inserts only. The statement is prepared on the
// instance's session, inside its transactions; floating-point values travel as text, the
// shape as the engine's binary form to ST_VYRTOSQL (the maker's package) or as text to
// ST_WKTTOSQL, its SRID written into the statement; large objects are refused.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vyr/backend_api.h"
#include "catalog/nz_names.h"
#include "catalog/nz_privileges.h"
#include "stream/nz_stream.h"
#include "vyr/core/errlog.h"
#include "vyr/core/varint.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/light_stream_sql.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/feature.h"
#include "vyr/light/odbc/light_sref.h"

// NZ_EXIT expands to this name, so it has to be defined ahead of the functions that trace.
#define NZ_FAMILY "dbinsert"

namespace vyr::netezza {

namespace {

// The shape parameter, text or binary, at its full size.
constexpr int64_t kShapeBytes = 64000;
// The text of a floating-point value.
constexpr int32_t kNumberText = 64;

// The first test is a range over the type constants, so it depends on their numeric order. A type
// let in here also needs a case in slot_bytes, S_bind_insert_table and S_copy_row_data, or it gets
// no slot and is refused there.
bool insertable(int32_t type) {
  return (type >= DB_CT_SMALLINT && type <= DB_CT_STRING) || type == DB_CT_DATE || type == DB_CT_SHAPE ||
         type == DB_CT_INT64 || type == DB_CT_NSTRING;
}

// Bytes of a column's value slot, a multiple of 8; 0 for the shape (its own buffer).
int32_t slot_bytes(const DB_COLUMN_DEF& c) {
  // Rounding up keeps each slot aligned for 8-byte values. A string of size 10 needs (10 + 1) * 2
  // = 22 bytes and takes 24; a SMALLINT takes 8. A negative size counts as 0, which leaves room
  // for the terminator.
  int64_t n = 0;
  switch (c.type) {
    case DB_CT_SMALLINT: n = 2; break;
    case DB_CT_INTEGER: n = 4; break;
    case DB_CT_FLOAT:
    case DB_CT_DOUBLE: n = kNumberText; break;
    case DB_CT_INT64: n = 8; break;
    case DB_CT_STRING:
    case DB_CT_NSTRING: n = (int64_t(c.size > 0 ? c.size : 0) + 1) * 2; break;
    case DB_CT_DATE: n = 16; break;
    default: n = 0; break;
  }
  return int32_t((n + 7) / 8 * 8);
}

// The length or NULL mark of parameter i. The driver is given this address at bind time and reads
// it at each execution, so row_lengths must stay in place, and SQLLEN must be as wide as its
// int64_t elements.
SQLLEN* cell(DB_STREAM* s, int i) { return reinterpret_cast<SQLLEN*>(&s->sql.row_lengths[i]); }

// Binding and copying both ask here, so the structure written into the slot is the one the driver
// was told to expect. Without a described type, or with one that is not a date type, a timestamp
// is used.
int16_t date_c_type(const DB_STREAM* s, int i) {
  const int16_t t = s->sql.c_types ? s->sql.c_types[i] : SQL_C_TYPE_TIMESTAMP;
  return (t == SQL_C_TYPE_DATE || t == SQL_C_TYPE_TIME) ? t : SQL_C_TYPE_TIMESTAMP;
}

int grow_shape_buffer(DB_STREAM* s) { return vyr::light::db_grow_text_buffer(s, kShapeBytes); }

// A number as text in the C locale: as many digits as the type holds without decimal
// digits, else exactly the column's decimal digits.
void number_text(double v, int16_t digits, int significant, char* out) {
  // With two decimal digits 2.5 becomes "2.50"; without any, the double 0.1 at 17 significant
  // digits becomes "0.10000000000000001", which reads back as the same value. snprintf follows the
  // process locale, so a decimal comma is turned into a point.
  if (digits > 0)
    std::snprintf(out, kNumberText, "%.*f", int(digits), v);
  else
    std::snprintf(out, kNumberText, "%.*g", significant, v);
  for (char* p = out; *p; ++p)
    if (*p == ',') *p = '.';
}

}  // namespace

// Looks up the geometry type number of one column. A table that the catalogue does not list is no
// error: it gives 0, as a NULL type does, and db_geometry_type_to_eflags reads 0 as any kind of
// shape.
int S_get_info_from_geom_cols(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                              const VYRWCHAR* column, int32_t* geometry_type) {
  *geometry_type = 0;
  // The zeroed arrays and the limit of one less than their length keep the copies terminated;
  // longer names are cut.
  VYRWCHAR o[NZ_OWNER_LEN] = {}, t[NZ_TABLE_LEN] = {}, c[NZ_COLUMN_LEN] = {};
  MUB_wstrncpy(o, owner, NZ_OWNER_LEN - 1);
  MUB_wstrncpy(t, table, NZ_TABLE_LEN - 1);
  MUB_wstrncpy(c, column, NZ_COLUMN_LEN - 1);
  // The names as wide texts of a length the driver chooses.
  const vyr::common::CursorParam names[] = {{DB_CT_NSTRING, 0}, {DB_CT_NSTRING, 0}, {DB_CT_NSTRING, 0}};
  int32_t type = 0;
  int type_null = 0;
  int rc = light_read_ints_by_column_names(inst,
                                           u" SELECT geometry_type  FROM INZA.GEOMETRY_COLUMNS  WHERE f_table_schema = "
                                           u"?  AND f_table_name = ?  AND f_geometry_column = ? ",
                                           names, o, t, c, std::span(&type, 1), std::span(&type_null, 1));
  if (rc == 0)
    *geometry_type = type_null ? 0 : type;
  else if (rc == QO_NO_MORE_ROWS)
    rc = 0;
  return NZ_EXIT(inst, rc);
}

// The named columns described through "SELECT <columns> FROM owner.table" (not run),
// the stream's own layer flagged from the geometry-columns catalogue.
int S_noreg_describe_by_column_names(DB_STREAM* s, int16_t count, const VYRWCHAR* const* columns) {
  // The describe callback also sets spatial_column_index and makes the stream's layer. Because the
  // columns are selected in the caller's order, that index is equally the shape's place in the
  // INSERT built afterwards.
  DB_INSTANCE* inst = s->common.instance;
  LIGHT_STREAM_SQL& q = s->sql;
  std::u16string sql = u"SELECT ";
  for (int16_t i = 0; i < count; ++i) {
    if (i) sql += u", ";
    sql += columns[i];
  }
  sql += u" FROM " + std::u16string(q.owner) + u"." + q.table + u" ";
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t* lengths = nullptr;
  int16_t* c_types = nullptr;
  int rc = vyr::light::db_prepare_and_describe(inst, s, sql.c_str(), &n, &defs, &lengths, &c_types, db_describe_select);
  if (rc != 0) return rc;
  // The C types outlive this function because date_c_type needs them for binding and copying; the
  // lengths and definitions are only used here and are freed.
  std::free(q.c_types);
  q.c_types = c_types;
  std::free(lengths);
  const int shape = s->spatial_column_index;
  // Without a shape among the columns there is no layer to fill in, and the catalogue is not
  // asked.
  if (shape >= 0 && s->common.layer) {
    MUB_wstrncpy(q.spatial_column, defs[shape].name, NZ_COLUMN_LEN - 1);
    int32_t code = 0;
    rc = S_get_info_from_geom_cols(inst, q.owner, q.table, q.spatial_column, &code);
    if (rc == 0) {
      QO_LAYER* layer = s->common.layer;
      MUB_wstrncpy(layer->owner, q.owner, QO_LAYER_NAME_LEN - 1);
      MUB_wstrncpy(layer->table_name, q.table, QO_LAYER_TABLE_LEN - 1);
      MUB_wstrncpy(layer->spatial_column, q.spatial_column, QO_LAYER_NAME_LEN - 1);
      int32_t flags = 0;
      db_geometry_type_to_eflags(code, &flags);
      // Type 1003, an area with heights, gives 0x10010 and so 0x10091; type 0 gives 0x40016 and so
      // 0x40097.
      layer->eflags = 0x81 | flags;
    }
  }
  std::free(defs);
  return rc;
}

std::u16string S_noreg_generate_insert_stmt(DB_STREAM* s, int16_t count, const VYRWCHAR* const* columns) {
  const LIGHT_STREAM_SQL& q = s->sql;
  const DB_INSTANCE* inst = s->common.instance;
  std::u16string sql = u"INSERT INTO " + std::u16string(q.owner) + u"." + q.table + u" ";
  for (int16_t i = 0; i < count; ++i) {
    sql += i ? u", " : u"( ";
    sql += columns[i];
  }
  sql += u" ) VALUES ( ";
  // A stream without a layer, or a layer without a coordinate reference, writes -1.
  const int32_t srid = s->common.layer && s->common.layer->coordref ? s->common.layer->coordref->srid : -1;
  for (int16_t i = 0; i < count; ++i) {
    if (i) sql += u", ";
    if (i != s->spatial_column_index) {
      sql += u"? ";
      continue;
    }
    // The SRID is a number of the stream's own layer, written into the text.
    sql += inst->vyr_st_functions ? u" ST_VYRTOSQL(?," : u" ST_WKTTOSQL(?,";
    for (char c : std::to_string(srid)) sql += char16_t(c);
    sql += u")";
  }
  sql += u" ) ";
  return sql;
}

// Binds each parameter once to a fixed address: the column's slot, or the stream's shape buffer.
// The driver reads these addresses only when the statement runs, so S_copy_row_data can fill them
// anew for each row without binding again. Slots and buffers must not move in between.
int S_bind_insert_table(DB_STREAM* stream) {
  LIGHT_STREAM_SQL& q = stream->sql;
  DB_INSTANCE* inst = stream->common.instance;
  for (int16_t i = 0; i < q.column_count; ++i) {
    const DB_COLUMN_DEF& c = q.columns[i];
    SQLSMALLINT c_type = 0, sql_type = 0, digits = 0;
    SQLULEN size = 0;
    SQLLEN length = 0;
    SQLPOINTER buffer = q.column_data[i];
    switch (c.type) {
      case DB_CT_SMALLINT: c_type = SQL_C_SHORT, sql_type = SQL_SMALLINT; break;
      case DB_CT_INTEGER: c_type = SQL_C_LONG, sql_type = SQL_INTEGER; break;
      case DB_CT_INT64: c_type = SQL_C_SBIGINT, sql_type = SQL_BIGINT; break;
      case DB_CT_FLOAT:
      case DB_CT_DOUBLE:
        c_type = SQL_C_CHAR;
        // The value travels as text in either case. Decimal digits make the target NUMERIC with
        // the column's size and digits, otherwise it is REAL or DOUBLE.
        sql_type = c.decimal_digits ? SQL_NUMERIC : c.type == DB_CT_FLOAT ? SQL_REAL : SQL_DOUBLE;
        size = SQLULEN(c.size > 0 ? c.size : 0), digits = c.decimal_digits, length = kNumberText;
        break;
      case DB_CT_STRING:
      case DB_CT_NSTRING:
        c_type = SQL_C_WCHAR, sql_type = c.type == DB_CT_STRING ? SQL_CHAR : SQL_WCHAR;
        size = (SQLULEN(c.size > 0 ? c.size : 0) + 1) * 2;
        length = SQLLEN(size);
        break;
      case DB_CT_DATE: c_type = sql_type = date_c_type(stream, i); break;
      case DB_CT_SHAPE:
        // The buffer is grown before its address is taken, since growing may move it.
        if (int rc = grow_shape_buffer(stream)) return rc;
        // The parameter type, the function named in the INSERT and the encoding in S_copy_row_data
        // all follow vyr_st_functions and must change together.
        c_type = inst->vyr_st_functions ? SQL_C_BINARY : SQL_C_CHAR;
        sql_type = inst->vyr_st_functions ? SQL_VARBINARY : SQL_VARCHAR;
        size = SQLULEN(kShapeBytes), length = SQLLEN(kShapeBytes);
        buffer = stream->wkt_buffer;
        break;
      default:
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_bind_insert_table::Invalid column data type (%d)\n",
                         c.type);
        return QO_INVALID_COLUMN_KIND;
    }
    SQLRETURN rc = vyr::light::db_statement(q).bindParameterTo(SQLUSMALLINT(i + 1), c_type, sql_type, size, digits,
                                                               buffer, length, cell(stream, i));
    if (!db_cli_ok(rc)) return vyr::light::db_stream_fail(stream, rc);
  }
  return 0;
}

// Moves one row into the bound slots and sets each parameter's length cell. An error returns at
// once, before the statement runs, so a row that is only partly copied is not sent.
int S_copy_row_data(DB_STREAM* stream, const int16_t* indicators, void* const* values) {
  LIGHT_STREAM_SQL& q = stream->sql;
  DB_INSTANCE* inst = stream->common.instance;
  if (!indicators || !values || !q.columns || !q.row_lengths) return QO_INVALID_POINTER;
  for (int16_t i = 0; i < q.column_count; ++i) {
    const DB_COLUMN_DEF& c = q.columns[i];
    int64_t& length = q.row_lengths[i];
    // A missing value pointer means NULL whatever its indicator says. The slot keeps its old
    // content, which the driver ignores for SQL_NULL_DATA.
    if (indicators[i] == DB_IND_NULL || !values[i]) {
      length = SQL_NULL_DATA;
      continue;
    }
    void* slot = q.column_data[i];
    switch (c.type) {
      // ODBC ignores the length of fixed-size types, but the cell must still be reset: a NULL in
      // the previous row would otherwise make this value NULL too.
      case DB_CT_SMALLINT: std::memcpy(slot, values[i], 2), length = 0; break;
      case DB_CT_INTEGER: std::memcpy(slot, values[i], 4), length = 0; break;
      case DB_CT_INT64: std::memcpy(slot, values[i], 8), length = 0; break;
      // Every digit the type holds (a float's nine, a double's seventeen), or exactly the
      // column's decimal digits.
      case DB_CT_FLOAT:
        number_text(*static_cast<const float*>(values[i]), c.decimal_digits, 9, static_cast<char*>(slot));
        length = SQL_NTS;
        break;
      case DB_CT_DOUBLE:
        number_text(*static_cast<const double*>(values[i]), c.decimal_digits, 17, static_cast<char*>(slot));
        length = SQL_NTS;
        break;
      case DB_CT_STRING:
      case DB_CT_NSTRING:
        if (int rc = vyr::light::db_copy_text_value(inst, c, static_cast<const VYRWCHAR*>(values[i]), slot)) return rc;
        length = SQL_NTS;
        break;
      case DB_CT_DATE:
        length = 0;
        vyr::light::db_tm_to_sql_datetime(static_cast<const DB_DATE_VALUE*>(values[i]), date_c_type(stream, i), slot);
        break;
      case DB_CT_SHAPE: {
        auto* shape = static_cast<COMPRESSED_FEATURE*>(values[i]);
        QO_LAYER* layer = stream->common.layer;
        if (inst->vyr_st_functions) {
          const int32_t bytes = MUB_get_compressed_buffer_size(shape);
          // The 8 bytes of the header count towards the parameter's size, so the shape itself may
          // take at most 63992 bytes.
          if (bytes <= 0 || int64_t(bytes) + 8 > kShapeBytes) {
            // The row fails: a shape is never replaced by NULL behind the caller's back.
            MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                             "Compressed feature buffer size (%d) too long ... the row is not written.\n", bytes);
            return QO_SHAPE_TEXT_TOO_LONG;
          }
          // The binary form is the point count in bytes 0 to 3, the entity in bytes 4 to 7 and the
          // compressed data from byte 8. A shape of 100 bytes is therefore sent with length 108.
          auto* out = reinterpret_cast<uint8_t*>(stream->wkt_buffer);
          MUB_encode_varLONG(shape->numofpts, out, out + 4);
          MUB_encode_varLONG(shape->entity, out + 4, out + 8);
          std::memcpy(out + 8, shape->data, size_t(bytes));
          length = bytes + 8;
          break;
        }
        // The text is made from the coordinates, so the shape has to be uncompressed first.
        // Running out of memory keeps its own code; other failures go through the shape error
        // mapping.
        int32_t krc = MUB_feature_uncompress(1, shape, layer);
        if (krc != 0) return krc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : MUB_map_shape_error_to_vyr(krc);
        KxsShapeSetActive(shape);
        // The layer's reference goes before the shape's own, as its SRID is the one written into
        // the statement. The assignment changes the caller's shape record.
        KxCoordRef* ref = layer ? layer->coordref : shape->coordref;
        shape->coordref = ref;
        // Heights and measures stay in the text.
        int rc = vyr::light::db_feature_to_wkt(stream, shape, ref, stream->wkt_buffer, stream->wkt_buffer_size, true,
                                               true);
        if (rc == QO_SHAPE_TEXT_TOO_LONG)
          MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "WKT string is too long ... the row is not written.\n");
        if (rc != 0) return rc;
        length = SQL_NTS;
        break;
      }
      default:
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_copy_row_data::Invalid column data type (%d)\n", c.type);
        return QO_INVALID_COLUMN_KIND;
    }
  }
  return 0;
}

}  // namespace vyr::netezza

using namespace vyr::netezza;

extern "C" {

// Prepares the INSERT and empty per-column tables; DB_stream_init_array_insert must follow before
// rows can be written. The order matters: names are checked before they enter any SQL, the
// privilege before the table is described, and the description comes before the statement, which
// needs the shape's position and SRID.
int DB_stream_init_insert_noreg_table(DB_STREAM* stream, const VYRWCHAR* table, int16_t column_count,
                                      const VYRWCHAR* const* columns) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  vyr::light::db_instance_xerr_clear(inst);
  DB_stream_clear_xerr(stream);
  if (!table || column_count <= 0) return NZ_EXIT(stream, QO_INVALID_POINTER);
  // Every name is written into SQL: each must be a name.
  if (int rc = light_check_sql_name(table)) return NZ_EXIT(stream, rc);
  if (int rc = vyr::light::db_check_column_names(column_count, columns)) return NZ_EXIT(stream, rc);
  LIGHT_STREAM_SQL& q = stream->sql;
  if (int rc = db_parse_table_name(inst, table, vyr::light::db_stream_get_user(stream), q.database, q.owner, q.table))
    return NZ_EXIT(stream, rc);
  if (int rc = db_check_edit_privilege(inst, q.database, q.owner, q.table, NZ_PRIV_INSERT)) return NZ_EXIT(stream, rc);
  if (int rc = S_noreg_describe_by_column_names(stream, column_count, columns)) return NZ_EXIT(stream, rc);
  const std::u16string sql = S_noreg_generate_insert_stmt(stream, column_count, columns);
  if (int rc = vyr::light::db_prepare_for_stream(stream, sql.c_str())) return NZ_EXIT(stream, rc);
  q.column_count = column_count;
  // No definitions yet: S_copy_row_data refuses a row as long as this is null.
  q.columns = nullptr;
  std::free(q.column_data);
  std::free(q.row_lengths);
  q.column_data = static_cast<void**>(std::calloc(size_t(column_count), sizeof(void*)));
  q.row_lengths = static_cast<int64_t*>(std::calloc(size_t(column_count), sizeof(int64_t)));
  if (!q.column_data || !q.row_lengths) return NZ_EXIT(stream, QO_OUT_OF_MEMORY);
  return NZ_EXIT(stream, 0);
}

// Gives each column its slot in one shared block and binds them all. It needs the statement and
// the tables from DB_stream_init_insert_noreg_table, whose column count also sets how many entries
// column_data has.
int DB_stream_init_array_insert(DB_STREAM* stream, int16_t column_count, const DB_COLUMN_DEF* defs,
                                int32_t /*buffered*/) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  vyr::light::db_instance_xerr_clear(inst);
  DB_stream_clear_xerr(stream);
  // Bound once: later calls leave the first call's buffers in place.
  if (stream->array_insert) return NZ_EXIT(stream, 0);
  LIGHT_STREAM_SQL& q = stream->sql;
  if (!defs || column_count <= 0 || !q.cursor || !q.column_data) return NZ_EXIT(stream, QO_INVALID_POINTER);
  q.column_count = column_count;
  // The definitions are kept by pointer, not copied, so the caller must keep them alive and
  // unchanged while rows are inserted.
  q.columns = const_cast<DB_COLUMN_DEF*>(defs);
  int64_t total = 0;
  for (int16_t i = 0; i < column_count; ++i) {
    if (!insertable(defs[i].type)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_stream_init_array_insert::Invalid column data type (%d)\n",
                       defs[i].type);
      return NZ_EXIT(stream, QO_INVALID_COLUMN_KIND);
    }
    total += slot_bytes(defs[i]);
  }
  std::free(q.array_buffer_start);
  // A table with only a shape column adds up to 0 bytes. Asking for 8 then avoids a null result
  // from an empty allocation, which would look like a lack of memory.
  q.array_buffer_start = static_cast<uint8_t*>(std::calloc(size_t(total > 0 ? total : 8), 1));
  if (!q.array_buffer_start) return NZ_EXIT(stream, QO_OUT_OF_MEMORY);
  for (int16_t i = 0, at = 0; i < column_count; at += int16_t(slot_bytes(defs[i])), ++i)
    q.column_data[i] = q.array_buffer_start + at;
  if (int rc = S_bind_insert_table(stream)) return NZ_EXIT(stream, rc);
  // Set only once every parameter is bound, so after a failure the call can be repeated and
  // DB_stream_execute_insert_table still refuses to run.
  stream->array_insert = 1;
  return NZ_EXIT(stream, 0);
}

// Copies the row into the bound slots and runs the prepared statement, one execution for each row.
// The commit argument has no effect here.
int DB_stream_execute_insert_table(DB_STREAM* stream, const int16_t* indicators, void* const* values,
                                   int32_t /*commit*/, int32_t /*log_descriptor*/) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(stream->common.instance);
  DB_stream_clear_xerr(stream);
  LIGHT_STREAM_SQL& q = stream->sql;
  if (!stream->array_insert || !q.cursor) return NZ_EXIT(stream, QO_NOT_SET_UP);
  if (int rc = S_copy_row_data(stream, indicators, values)) return NZ_EXIT(stream, rc);
  SQLRETURN rc = vyr::light::db_statement(q).executeBound();
  if (!db_cli_ok(rc)) return NZ_EXIT(stream, vyr::light::db_stream_fail(stream, rc));
  return NZ_EXIT(stream, 0);
}

// Each row was already sent by its own execution, so no rows wait here; what remains is the
// instance's automatic commit handling.
int DB_stream_flush_buffered_inserts(DB_STREAM* stream) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  return NZ_EXIT(stream, DB_trans_auto_commit_control(stream->common.instance));
}

}  // extern "C"

#undef NZ_FAMILY  // the trace family of this file only
