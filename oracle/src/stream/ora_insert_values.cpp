/*
 * Turns a caller's row into Oracle bind values for inserts and updates. db_insert_values_init
 * sizes one block of column slots from db_insert_column_rule and numbers the binds;
 * S_copy_row_data then fills the slots, indicators and lengths that the binders attach to ":a<n>"
 * names. Raster and native XMLTYPE columns go to binders of their own, and large objects are left
 * to the execute. Binding must come before db_insert_prepare_raster_value, because binding is what
 * records which column holds a raster object. Annotation and CAD values are derived from the shape
 * first and bound afterwards. After a failed bind the statement has been freed and initialised
 * again, so its earlier binds are gone.
 */
#include "stream/ora_insert_values.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "statement/ora_lob.h"
#include "stream/ora_codecs.h"
#include "stream/ora_geor_values.h"
#include "stream/ora_raster_kind.h"
#include "stream/ora_st_raster_values.h"
#include "stream/ora_stream.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/raster_records.h"
#include "vyr/shape/coordref.h"
#include "vyr/backend/stream_query.h"
#include "vyr/core/errlog.h"
#include "vyr/core/varint.h"
#include "vyr/errors.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace vyr::ora {

namespace {

// Sizes that are multiples of 8 let the columns follow one another in a single block at 8-byte
// steps: 2 becomes 8, 76 becomes 80, and 304 stays 304.
constexpr int32_t round_up_8(int32_t n) { return (n + 7) & ~7; }

VYR_ERRLOG* values_log(DB_STREAM* s) { return s->common.instance ? s->common.instance->common.log : nullptr; }

bool is_large_object(int32_t type) { return type == DB_CT_BLOB || type == DB_CT_CLOB || type == DB_CT_NCLOB; }

// Characters of a caller's text up to its terminator, looking no further than limit + 1:
// one more than the column takes is enough to refuse it.
int32_t text_chars(const VYRWCHAR* text, int32_t limit) {
  // The bound is tested before the character is read. With limit 5, a text of 5 characters gives
  // 5, while one of 9 stops at 6, which the caller takes as too long without reading the rest.
  int32_t n = 0;
  while (n <= limit && text[n]) ++n;
  return n;
}

}  // namespace

// Gives a column's slot size, array stride and Oracle bind from its client type. A string of width
// 10 gets a 42-byte stride, a 48-byte single-row slot and a bind maximum of 22 bytes; a negative
// width counts as 0. A bind_type of 0 marks types that the plain bind does not handle as they
// stand. For an unknown type, out is left untouched.
int32_t db_insert_column_rule(const DB_COLUMN_DEF& c, OraInsertColumnRule* out) {
  const int32_t w = c.size > 0 ? c.size : 0;
  OraInsertColumnRule r;
  switch (c.type) {
    case DB_CT_SMALLINT: r = {2, 2, kOraInteger, 2}; break;
    case DB_CT_INTEGER: r = {4, 4, kOraInteger, 4}; break;
    case DB_CT_FLOAT: r = {4, 4, kOraFloat, 4}; break;
    case DB_CT_DOUBLE: r = {8, 8, kOraFloat, 8}; break;
    case DB_CT_STRING:
    case DB_CT_NSTRING: r = {4 * w + 2, 4 * w + 2, kOraVarchar2, 2 * w + 2}; break;
    case DB_CT_BLOB:
    case DB_CT_CLOB:
    case DB_CT_NCLOB: r = {16, 0, 0, 0}; break;
    case DB_CT_DATE: r = {kOraDateBytes, kOraDateBytes, kOraDate, kOraDateBytes}; break;
    // Of a binary feature shape the row carries its feature id.
    case DB_CT_SHAPE: r = {kShapeRecordBytes, kFeatureIdBytes, kOraInteger, kFeatureIdBytes}; break;
    // The raster and XML writers bind these; the arrays never hold them.
    case DB_CT_RASTER: r = {304, 0, 0, 0}; break;
    case DB_CT_XML: r = {24, 0, 0, 0}; break;
    case DB_CT_INT64: r = {8, 8, kOraInteger, 8}; break;
    case DB_CT_UUID: r = {76, 76, kOraVarchar2, 76}; break;
    default: return QO_INVALID_COLUMN_KIND;
  }
  // The single-row slot alone is rounded. row_bytes stays exact because it is the distance between
  // rows in the insert arrays.
  r.buffer_bytes = round_up_8(r.buffer_bytes);
  *out = r;
  return 0;
}

// Both types must agree: the client type is a large object and the described type is a LONG RAW,
// CLOB or BLOB. Without described types nothing is held back, and such a column keeps its place in
// the numbering.
bool OraInsertValues::held_back(int32_t i) const {
  if (!is_large_object(columns[i].type) || dbms_types.empty()) return false;
  const uint16_t t = dbms_types[i];
  return t == kDbmsLongRaw || t == kDbmsClob || t == kDbmsBlob;
}

// Works in two passes: the rules come first, since the block can be allocated only when the total
// size is known, and then the slots and bind numbers are laid out. The columns array is kept by
// pointer, so it must outlive v.
int32_t db_insert_values_init(DB_STREAM* stream, OraInsertValues* v, int16_t count, const DB_COLUMN_DEF* columns,
                              const uint16_t* dbms_types, bool unregistered) {
  *v = OraInsertValues{};
  try {
    v->column_count = count;
    v->columns = columns;
    if (dbms_types) v->dbms_types.assign(dbms_types, dbms_types + count);
    v->rules.resize(count);
    size_t total = 0;
    for (int16_t i = 0; i < count; ++i) {
      if (db_insert_column_rule(columns[i], &v->rules[i]) != 0) {
        MUB_print_vyrerr(values_log(stream), VYR_LOG_ERROR, "DB_init_array_insert::Invalid column data type (%d)\n",
                         columns[i].type);
        return QO_INVALID_COLUMN_KIND;
      }
      if (columns[i].type == DB_CT_SHAPE) v->shape_column = i;
      total += v->rules[i].buffer_bytes;
    }
    v->block.assign(total, 0);
    v->buffers.resize(count);
    for (int16_t i = 0, at = 0; i < count; at += v->rules[i].buffer_bytes, ++i) v->buffers[i] = v->block.data() + at;
    // Until a row is copied in, each column stands as NULL.
    v->indicators.assign(count, -1);
    v->lengths.assign(count, 0);
    // Held-back large objects follow the others, numbered from the column count on.
    v->bind_numbers.resize(count);
    int32_t held = 0;
    for (int16_t i = 0; i < count; ++i) held += v->held_back(i) ? 1 : 0;
    // With four columns of which two are held back, the others take 1 and 2. The held ones take 4
    // and 5 on a registered table, and 3 and 4 on an unregistered one. The statement text has to
    // use the same numbers.
    int32_t before = 0, next_held = unregistered ? count - held + 1 : count;
    for (int16_t i = 0; i < count; ++i) {
      if (v->held_back(i)) {
        v->bind_numbers[i] = next_held++;
        ++before;
      } else {
        // Subtracting the held-back columns already passed closes the gaps, so the remaining
        // columns are numbered 1, 2, 3 without a break.
        v->bind_numbers[i] = i + 1 - before;
      }
    }
  } catch (const std::bad_alloc&) {
    *v = OraInsertValues{};
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

// Writes to row array_rows of the arrays, or to row 0 in single-row mode, and does not advance
// array_rows itself. An error can come after earlier columns were already written, so a refused
// row leaves its slots partly filled.
int32_t S_copy_row_data(DB_STREAM* stream, OraInsertValues* v, const int16_t* indicators, void* const* values,
                        int32_t array_mode) {
  const int32_t row = array_mode ? v->array_rows : 0;
  for (int16_t i = 0; i < v->column_count; ++i) {
    const DB_COLUMN_DEF& c = v->columns[i];
    int16_t* ind = v->indicator(i, row);
    uint16_t* len = v->length(i, row);
    // This check also keeps the type within the size table that the default case indexes.
    if (c.type < DB_CT_SMALLINT || c.type > DB_CT_NCLOB) {
      MUB_print_vyrerr(values_log(stream), VYR_LOG_ERROR, "S_copy_row_data::Invalid column data type (%d)\n", c.type);
      return QO_INVALID_COLUMN_KIND;
    }
    // A null value pointer counts as NULL even when the indicator says otherwise. The slot keeps
    // its former bytes, so whoever reads it has to look at the indicator first.
    if (indicators[i] == DB_IND_NULL || !values[i]) {
      *ind = -1;
      *len = 0;
      continue;
    }
    uint8_t* dst = v->value(i, row);
    switch (c.type) {
      case DB_CT_STRING:
      case DB_CT_NSTRING: {
        // The slot holds the column's width; a longer text is refused, never cut, so the
        // length sent is always the bytes that are in this row's slot.
        const int32_t w = c.size > 0 ? c.size : 0;
        const auto* text = static_cast<const VYRWCHAR*>(values[i]);
        const int32_t n = text_chars(text, w);
        if (n > w) return QO_NAME_TOO_LONG;
        std::memcpy(dst, text, size_t(n) * sizeof(VYRWCHAR));
        // There is room for the terminator because n is at most w and the slot is sized 4 * w + 2
        // bytes. The length sent leaves the terminator out.
        reinterpret_cast<VYRWCHAR*>(dst)[n] = 0;
        *len = uint16_t(n * sizeof(VYRWCHAR));
        break;
      }
      case DB_CT_DATE: {
        const auto* d = static_cast<const DB_DATE_VALUE*>(values[i]);
        // The six members are passed on unchanged, so month and year follow the struct tm
        // conventions. A date that the conversion refuses fails the row.
        struct tm tm {};
        tm.tm_sec = d->tm_sec;
        tm.tm_min = d->tm_min;
        tm.tm_hour = d->tm_hour;
        tm.tm_mday = d->tm_mday;
        tm.tm_mon = d->tm_mon;
        tm.tm_year = d->tm_year;
        if (!db_tm_to_ora_date(&tm, dst)) return QO_INVALID_DATA_TYPE;
        *len = kOraDateBytes;
        break;
      }
      case DB_CT_SHAPE:
        // The row carries the feature id (the record's first member), bound from the
        // buffer's start; in single-row mode the caller's record follows by address for
        // the writers. In array mode the insert stores the id once it is known.
        if (!array_mode) {
          const auto* shape = static_cast<const COMPRESSED_FEATURE*>(values[i]);
          // db_insert_row_shape reads the pointer back at kFeatureIdBytes, so the id's size has to
          // match that constant. Just the address is stored: the caller's record must stay alive
          // until the writers have used it.
          std::memcpy(dst, &shape->fid, sizeof shape->fid);
          std::memcpy(dst + sizeof shape->fid, &shape, sizeof shape);
        }
        *len = kFeatureIdBytes;
        break;
      case DB_CT_XML:
        // The value is the client's document (a blob record); the row carries the id
        // the XML writer gives it.
        *len = 0;
        break;
      default: {
        static constexpr int32_t kCopyBytes[] = {0, 2, 4, 4, 8, 0, 16, 0, 0, 304, 24, 8, 76, 16, 0, 16};
        // These types are copied at a fixed size whatever they contain, so the caller's value must
        // be at least that long; a UUID is read as 76 bytes. A raster's whole record is copied,
        // which is where S_bind_raster_column finds the raster id.
        const int32_t n = kCopyBytes[c.type];
        std::memcpy(dst, values[i], size_t(n));
        *len = uint16_t(n);
        break;
      }
    }
    *ind = 0;
  }
  return 0;
}

// The error is taken from the statement before the free, which would otherwise discard it. The new
// initialisation lets the caller prepare again with the same vya, but everything has to be bound
// anew.
int32_t db_insert_statement_failed(DB_STREAM* stream, DB_VYA* vya, const char* format) {
  const int32_t rc = db_stream_statement_failure(stream, vya, format);
  db_vya_free(vya);
  db_vya_init(stream->common.instance, vya);
  return rc;
}

int32_t db_stream_raster_kind(DB_STREAM* stream, int32_t* kind) {
  *kind = 0;
  if (!stream || stream->raster.column_id <= 0) return QO_OPERATION_NOT_AVAILABLE;
  QO_RASTERCOLUMN c{};
  if (int32_t rc = DB_rastercolumn_get_info_by_id(stream->common.instance, stream, stream->raster.column_id, &c))
    return rc;
  // Just the storage kind leaves this function, so the coordinate reference delivered with the
  // record is released here.
  if (c.coordref) KxCoordRefFree(c.coordref);
  *kind = db_raster_storage_kind(c);
  return 0;
}

// Chooses the bind by storage kind: the GeoRaster and ST_Raster forms bind an object held by the
// stream, and other kinds bind a plain integer. The kind is handed back so that the caller can
// note which column needs its object filled for each row.
int32_t S_bind_raster_column(DB_STREAM* stream, DB_VYA* vya, const char* name, void* value, int16_t* indicator,
                             int32_t* kind) {
  if (int32_t rc = db_stream_raster_kind(stream, kind)) return rc;
  // A GeoRaster column takes the stream's object, filled before each row.
  if (*kind == kRasterGeoRaster) {
    stream->raster.kind = *kind;
    return db_bind_geor_column(stream, vya, name);
  }
  // An ST_Raster column likewise takes the stream's VYR.ST_RASTER object.
  if (*kind == kRasterStRaster) {
    stream->raster.kind = *kind;
    return db_bind_st_raster_column(stream, vya, name);
  }
  // A block-table raster column holds the raster's id: the value's, bound as an integer.
  auto* id = static_cast<uint8_t*>(value) + offsetof(QO_RASTERATTR, raster_id);
  // The address lies inside the raster record that S_copy_row_data places in the slot. No length
  // slot is passed, as the integer is a fixed 4 bytes.
  if (db_vya_bind_by_name(vya, name, id, 4, kOraInteger, indicator, nullptr) != 0)
    return db_insert_statement_failed(stream, vya, "S_bind_column OCI Bind Error (%d).\n");
  return 0;
}

int32_t db_insert_prepare_raster_value(DB_STREAM* stream, const OraInsertValues& v, const int16_t* indicators,
                                       void* const* values) {
  // Both column numbers stay at -1 until bind_insert_value_column meets a raster object column, so
  // without one this function does nothing. An ST_Raster NULL is passed on as a flag with a null
  // record, whereas a GeoRaster NULL is set directly on the object's indicator below.
  if (v.st_raster_column >= 0) {
    const int32_t i = v.st_raster_column;
    const bool null_value = indicators[i] == DB_IND_NULL || !values[i];
    return db_st_raster_prepare_metadata(stream, null_value ? nullptr : static_cast<const QO_RASTERATTR*>(values[i]),
                                         nullptr, null_value);
  }
  if (v.geor_column < 0) return 0;
  const int32_t i = v.geor_column;
  OraGeoRasterValues* g = stream->geor;
  if (!g || !g->ind) return QO_NOT_SET_UP;
  // A NULL value sends the object NULL, never the previous row's raster again.
  if (indicators[i] == DB_IND_NULL || !values[i]) {
    g->ind->self = OCI_IND_NULL;
    return 0;
  }
  return db_geor_prepare_metadata(stream, static_cast<const QO_RASTERATTR*>(values[i]));
}

// Binds one column from its rule, without touching the stored row. A large object returns 0 with
// nothing bound, so success does not mean that the placeholder is filled.
int32_t S_bind_column(DB_STREAM* stream, DB_VYA* vya, const char* name, const DB_COLUMN_DEF& column, void* value,
                      int16_t* indicator, uint16_t* length) {
  OraInsertColumnRule rule;
  if (db_insert_column_rule(column, &rule) != 0) {
    MUB_print_vyrerr(values_log(stream), VYR_LOG_ERROR, "S_bind_column::Invalid column data type (%d)\n", column.type);
    return QO_INVALID_COLUMN_KIND;
  }
  if (is_large_object(column.type)) return 0;
  if (column.type == DB_CT_RASTER) {
    // The kind is dropped here. Callers that need the raster column remembered go through
    // bind_insert_value_column instead.
    int32_t kind = 0;
    return S_bind_raster_column(stream, vya, name, value, indicator, &kind);
  }
  // An XML column the insert set up carries its document's id.
  if (column.type == DB_CT_XML) rule.bind_type = kOraInteger, rule.bind_max = 4;
  if (db_vya_bind_by_name(vya, name, value, rule.bind_max, rule.bind_type, indicator, length) != 0)
    return db_insert_statement_failed(stream, vya, "S_bind_column OCI Bind Error (%d).\n");
  // The character set form is an attribute of an existing bind, so it can be set only after the
  // bind by name. It marks the value as national character set text.
  if (column.type == DB_CT_NSTRING && db_vya_bind_set_charset(vya, name, -1, SQLCS_NCHAR, rule.bind_max) != 0) {
    DB_OCI_ERROR e;
    // The error is fetched before the statement is freed, for the same reason as in
    // db_insert_statement_failed.
    db_vya_get_error(&e, vya);
    if (stream->common.instance && stream->common.instance->error_output)
      MUB_print_vyrerr(stream->common.instance->error_output, VYR_LOG_ERROR,
                       "S_bind_column set OCI Bind attribute Error (%d).\n", e.code);
    db_stream_set_dbms_error(stream, &e);
    db_vya_free(vya);
    db_vya_init(stream->common.instance, vya);
    return QO_DB_IO_ERROR;
  }
  return 0;
}

// A column of the statement; a GeoRaster column is remembered for its rows' values.
static int32_t bind_insert_value_column(DB_STREAM* stream, DB_VYA* vya, const char* name, OraInsertValues* v, int16_t i) {
  const DB_COLUMN_DEF& c = v->columns[i];
  // An XMLTYPE column takes its slot's document.
  if (c.type == DB_CT_XML && db_xml_native_bound(stream, i)) return db_bind_native_xml_column(stream, vya, name, i);
  if (c.type != DB_CT_RASTER) return S_bind_column(stream, vya, name, c, v->value(i, 0), v->indicator(i, 0), v->length(i, 0));
  int32_t kind = 0;
  if (int32_t rc = S_bind_raster_column(stream, vya, name, v->value(i, 0), v->indicator(i, 0), &kind)) return rc;
  // These two numbers are what db_insert_prepare_raster_value acts on before a row is executed.
  if (kind == kRasterGeoRaster) v->geor_column = i;
  if (kind == kRasterStRaster) v->st_raster_column = i;
  return 0;
}

// Binds to the row 0 slots under the numbers from db_insert_values_init. For INTEGER, a held-back
// CLOB and DATE, this binds :a1 and :a2 (the date) and leaves :a3 to the execute.
int32_t S_bind_insert_columns(DB_STREAM* stream, DB_VYA* vya, OraInsertValues* v) {
  for (int16_t i = 0; i < v->column_count; ++i) {
    const DB_COLUMN_DEF& c = v->columns[i];
    if (c.type < DB_CT_SMALLINT || c.type > DB_CT_NCLOB) {
      MUB_print_vyrerr(values_log(stream), VYR_LOG_ERROR, "S_bind_column::Invalid column data type (%d)\n", c.type);
      return QO_INVALID_COLUMN_KIND;
    }
    if (is_large_object(c.type) || i == v->unbound_column) continue;  // bound per row, or by its own binds
    char name[kBindNameLen];
    std::snprintf(name, sizeof name, ":a%d", v->bind_numbers[i]);
    if (int32_t rc = bind_insert_value_column(stream, vya, name, v, i); rc != 0) return rc;
  }
  return 0;
}

// Names follow the column position and bind_numbers is not consulted, so skipped columns leave
// gaps: INTEGER, CLOB and DATE bind :a1 and :a3, where an insert with the CLOB held back would use
// :a1 and :a2.
int32_t S_bind_update_columns(DB_STREAM* stream, DB_VYA* vya, OraInsertValues* v, int32_t with_shape,
                              bool binary_storage) {
  for (int16_t i = 0; i < v->column_count; ++i) {
    const DB_COLUMN_DEF& c = v->columns[i];
    // Unlike an insert, an update does not bind an XML document's id here; an XML column is bound
    // only when it goes as a native XMLTYPE.
    if (is_large_object(c.type) || (c.type == DB_CT_XML && !db_xml_native_bound(stream, i))) continue;
    if (c.type == DB_CT_SHAPE && !(with_shape && binary_storage)) continue;
    char name[kBindNameLen];
    std::snprintf(name, sizeof name, ":a%d", i + 1);
    if (int32_t rc = bind_insert_value_column(stream, vya, name, v, i); rc != 0) return rc;
  }
  return 0;
}

// The size given to the bind is that of the current row's bytes, so a row with bytes of another
// length needs a new bind.
int32_t S_bind_spatial_annocad_column(DB_STREAM* stream, DB_VYA* vya, OraInsertValues* v) {
  const bool given = !v->anno_cad_data.empty();
  v->anno_cad_indicator = given ? 0 : -1;
  if (db_vya_bind_by_name(vya, ":anno_cad", given ? v->anno_cad_data.data() : nullptr,
                          given ? int32_t(v->anno_cad_data.size()) : 0, kOraLongRaw, &v->anno_cad_indicator,
                          nullptr) != 0)
    return db_insert_statement_failed(stream, vya, "S_bind_spatial_annocad_column: QO_ANNOCAD_DATA Bind Error (%d).\n");
  return 0;
}

// Fills the members that S_sqltype_bind_anno_columns binds, so it has to run first for each row.
// Both values are reset to NULL at the start, which keeps the previous row's annotation from being
// sent again when this shape has none or an error ends the work early.
int32_t S_sqltype_anno_values(OraInsertValues* v, COMPRESSED_FEATURE* shape, int32_t layer_mask) {
  constexpr int32_t kMaskCombinedAnnoCad = 0x80;
  v->anno_cad_data.clear();
  v->anno_cad_indicator = -1;
  v->anno_text[0] = 0;
  v->anno_text_indicator = -1;
  if (!shape) return 0;
  int32_t has_anno = 0, has_cad = 0, length = 0;
  const uint8_t* bytes = nullptr;
  if (int32_t rc = MUB_get_compressed_anno_cad(shape, &has_anno, &has_cad, &bytes, &length); rc != 0) return rc;
  try {
    if (has_anno || has_cad || (layer_mask & kMaskCombinedAnnoCad)) {
      const int32_t size = MUB_get_compressed_buffer_size(shape);
      // Annotation or CAD without the form that carries it would be lost.
      if (size <= 0) return QO_INVALID_SHAPE;
      v->anno_cad_data.assign(shape->data, shape->data + size);
      const uint32_t points = uint32_t(shape->numofpts);
      const uint16_t entity = uint16_t(shape->entity);
      // The trailer adds 6 bytes, lowest byte first on any host. A 100-byte form with 300 points
      // and entity 260 is stored as 106 bytes ending in 2C 01 00 00 04 01.
      for (int i = 0; i < 4; ++i) v->anno_cad_data.push_back(uint8_t(points >> (8 * i)));
      for (int i = 0; i < 2; ++i) v->anno_cad_data.push_back(uint8_t(entity >> (8 * i)));
    } else if (bytes && length > 0 && S_check_cad_blob(bytes, length) == 1) {
      // Reached only when S_check_cad_blob answers 1, meaning the bytes are not a CAD block. A CAD
      // block leaves the data empty, and the column becomes NULL.
      v->anno_cad_data.assign(bytes, bytes + length);
    }
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  v->anno_cad_indicator = v->anno_cad_data.empty() ? -1 : 0;
  if (v->anno_columns < 2) return 0;
  MUB_ANNO anno;
  if (shape->anno && shape->anno->text[0]) {
    // Annotation already unpacked on the shape is used when it has text; otherwise it is unpacked
    // from the compressed form, and a failure there fails the row.
    anno = *shape->anno;
  } else if (int32_t rc = MUB_uncompress_anno(shape, &anno); rc != 0) {
    return rc;
  }
  // Ends the text at the last element whatever the source held, before the whole array is copied.
  anno.text[MUB_ANNO_TEXT_LEN] = 0;
  std::memcpy(v->anno_text, anno.text, sizeof v->anno_text);
  v->anno_text_indicator = v->anno_text[0] ? 0 : -1;
  return 0;
}

// Works out both indicators again from the data itself, so empty bytes or empty text go as NULL.
// :anno_cad is bound whatever anno_columns says, so the statement must contain it; the text bind
// is added only from 2 on.
int32_t S_sqltype_bind_anno_columns(DB_STREAM* stream, DB_VYA* vya, OraInsertValues* v, const char* text_bind) {
  const bool cad = !v->anno_cad_data.empty();
  v->anno_cad_indicator = cad ? 0 : -1;
  if (db_vya_bind_by_name(vya, ":anno_cad", cad ? v->anno_cad_data.data() : nullptr,
                          cad ? int32_t(v->anno_cad_data.size()) : 0, kOraLongRaw, &v->anno_cad_indicator,
                          nullptr) != 0)
    return db_insert_statement_failed(stream, vya, "S_sqltype_bind_anno_columns OCI Bind Error (%d).\n");
  if (v->anno_columns < 2) return 0;
  size_t chars = 0;
  while (chars < MUB_ANNO_TEXT_LEN && v->anno_text[chars]) ++chars;
  const bool text = v->anno_text_indicator == 0 && chars > 0;
  v->anno_text_indicator = text ? 0 : -1;
  // The length is in bytes, two per character and without the terminator: a text of 3 characters
  // is bound with 6.
  if (db_vya_bind_by_name(vya, text_bind, v->anno_text, text ? int32_t(chars * 2) : 0, kOraVarchar2,
                          &v->anno_text_indicator, nullptr) != 0)
    return db_insert_statement_failed(stream, vya, "S_sqltype_bind_anno_columns OCI Bind Error (%d).\n");
  return 0;
}

// The result reads the other way round from what the name suggests: 0 means a CAD block was found.
// Null, short or undecodable bytes give 1, the same as ordinary annotation data.
int32_t S_check_cad_blob(const uint8_t* bytes, int32_t length) {
  constexpr uint32_t kCadMark = 0x3a91dbac;
  if (!bytes || length < MUB_VARLONG_SIZE + 4) return 1;
  int32_t size = 0;
  const uint8_t* at = MUB_decode_varLONG(bytes, bytes + length, &size);
  // The varLONG takes a variable number of bytes, so the room for the 4-byte mark is checked again
  // from where it ended.
  if (!at || bytes + length - at < 4) return 1;
  // Stored little-endian whatever the host.
  const uint32_t mark = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
  // A match needs the bytes AC DB 91 3A right after the varLONG. The decoded size itself is not
  // compared with the length.
  return mark == kCadMark ? 0 : 1;
}

}  // namespace vyr::ora
