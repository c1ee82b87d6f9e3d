// The value buffers of an insert and the binds over them: per client column type the
// buffer, the copy of a caller's row into it (one row, or one row of the insert arrays)
// and the Oracle bind. Shapes, rasters and XML documents are their writers' (only the
// feature id of a binary feature shape is a plain value here).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "statement/ora_vya.h"
#include "vyr/column_def.h"
#include "vyr/shape/shape.h"

struct DB_STREAM;

namespace vyr::ora {

// Oracle external types the insert binds use.
enum : uint16_t { kOraVarchar2 = 1, kOraLong = 8, kOraInteger = 3, kOraFloat = 4, kOraDate = 12, kOraLongRaw = 24 };
// DBMS types of described columns that hold a large object: held back to the end of the
// column list and bound per row.
enum : uint16_t { kDbmsLongRaw = 24, kDbmsClob = 112, kDbmsBlob = 113 };

constexpr int32_t kShapeRecordBytes = 192;
constexpr int32_t kFeatureIdBytes = 8;

// How one column's value is held and bound.
struct OraInsertColumnRule {
  int32_t buffer_bytes = 0;  // the single-row buffer, rounded up to 8
  int32_t row_bytes = 0;     // one row of the insert arrays; 0 when the arrays cannot hold it
  uint16_t bind_type = 0;    // 0: not bound by the column binder
  int32_t bind_max = 0;
};

// The column's rule; -114 for a type outside 1 to 15.
int32_t db_insert_column_rule(const DB_COLUMN_DEF& column, OraInsertColumnRule* out);

// The caller's shape record of the current single row (its buffer: feature id, record).
inline const struct COMPRESSED_FEATURE* db_insert_row_shape(const uint8_t* buffer) {
  const struct COMPRESSED_FEATURE* shape = nullptr;
  std::memcpy(&shape, buffer + kFeatureIdBytes, sizeof shape);
  return shape;
}

// One insert's buffers. Single-row mode (array_size 1, arrays 0) and the column-wise
// insert arrays share the layout: column i's values start at buffers[i], row r at
// buffers[i] + r * rules[i].row_bytes (the buffer size in single-row mode), its
// indicator and length at indicators/lengths[i * max_rows + r].
struct OraInsertValues {
  int16_t column_count = 0;
  const DB_COLUMN_DEF* columns = nullptr;  // the caller's, kept alive by the caller
  std::vector<uint16_t> dbms_types;        // described types, empty when not described
  std::vector<OraInsertColumnRule> rules;
  std::vector<uint8_t> block;
  std::vector<uint8_t*> buffers;
  std::vector<int16_t> indicators;
  std::vector<uint16_t> lengths;
  std::vector<int32_t> bind_numbers;  // the ":a%d" number of each column
  int32_t arrays = 0;
  int32_t max_rows = 1;    // slots of the indicator and length arrays
  int32_t array_size = 1;  // rows an array execute sends
  int32_t array_rows = 0;  // rows buffered now
  int32_t batch_rows = 0;  // rows buffered since the last commit
  int32_t insert_array_executed = 0;
  // The caller holds the savepoint a failed array goes back to (a layer's rows go with
  // their features, under one).
  int32_t savepoint_held = 0;
  int32_t shape_column = -1;
  // A column the statement takes from binds of its own (an ST_Geometry shape's
  // constructor): no :a<n> bind.
  int32_t unbound_column = -1;
  // A GeoRaster column: bound to the stream's object, which each row fills.
  int32_t geor_column = -1;
  // An ST_Raster column: bound to the stream's VYR.ST_RASTER object, likewise.
  int32_t st_raster_column = -1;
  // Annotation/CAD bytes of an SDO_GEOMETRY annotation or CAD layer's row.
  std::vector<uint8_t> anno_cad_data;
  int16_t anno_cad_indicator = -1;
  // The derived columns an SDO_GEOMETRY insert writes beside its shape: 0 none, 1
  // QO_ANNO_CAD_DATA, 2 also QO_ANNO_TEXT (an annotation layer), with the row's text.
  int32_t anno_columns = 0;
  VYRWCHAR anno_text[MUB_ANNO_TEXT_LEN + 1] = {};
  int16_t anno_text_indicator = -1;
  // An adds-table insert: the state id of every row (a slot per array row), as :s1.
  int64_t state_id = 0;
  std::vector<int64_t> state_ids;
  // An archiving table: each row's KWX_FROM_DATE is the stream's archive time (a slot per
  // array row, Oracle's TIMESTAMP), as :kwx1.
  int32_t archiving = 0;
  std::vector<uint8_t> archive_dates;
  int16_t* indicator(int32_t column, int32_t row) { return &indicators[size_t(column) * max_rows + row]; }
  uint16_t* length(int32_t column, int32_t row) { return &lengths[size_t(column) * max_rows + row]; }
  uint8_t* value(int32_t column, int32_t row) {
    return buffers[column] + size_t(row) * (arrays ? rules[column].row_bytes : rules[column].buffer_bytes);
  }
  bool held_back(int32_t column) const;
};

// Sets up single-row buffers for the columns (dbms_types may be null): -114 naming the
// first bad type, -12. Held-back large objects are numbered from the column count on,
// or, for an unregistered table, right after the others.
int32_t db_insert_values_init(DB_STREAM* stream, OraInsertValues* v, int16_t count, const DB_COLUMN_DEF* columns,
                              const uint16_t* dbms_types, bool unregistered = false);

// Copies one caller row (indicators DB_IND_NULL / DB_IND_VALUE, one value pointer a
// column) into the buffers: array mode 1 into row array_rows of the arrays. A text is
// copied with its own length and is refused (-56) when it is wider than its column;
// -114 for a type outside 1 to 15.
int32_t S_copy_row_data(DB_STREAM* stream, OraInsertValues* v, const int16_t* indicators, void* const* values,
                        int32_t array_mode);

// Binds one column by its client type with its indicator and length slots: 0; -114 for
// a type outside 1 to 15; -51 with the DBMS error in the stream and the statement freed.
// Large objects are bound per row by the execute and are left alone here.
int32_t S_bind_column(DB_STREAM* stream, DB_VYA* vya, const char* name, const DB_COLUMN_DEF& column, void* value,
                      int16_t* indicator, uint16_t* length);

// The storage kind of the stream's raster column (its record, cached): -1008 without one.
int32_t db_stream_raster_kind(DB_STREAM* stream, int32_t* kind);

// Binds the raster column by the storage kind it reports: block tables the value's raster
// id, GeoRaster the stream's object; the ST_Raster object form is refused (-1008).
int32_t S_bind_raster_column(DB_STREAM* stream, DB_VYA* vya, const char* name, void* value, int16_t* indicator,
                             int32_t* kind);

// Before a row's execute: the GeoRaster object of the statement filled from the row's
// value, or set NULL for a NULL value. Nothing for other statements.
int32_t db_insert_prepare_raster_value(DB_STREAM* stream, const OraInsertValues& v, const int16_t* indicators,
                                       void* const* values);

// Binds the columns of a single-row insert as ":a<n>", large objects held back to the
// numbers after the others. The first failure.
int32_t S_bind_insert_columns(DB_STREAM* stream, DB_VYA* vya, OraInsertValues* v);

// Binds the columns of an update as ":a<i+1>": large objects are bound per row, a shape
// only with with_shape and binary feature storage (its feature id), XML documents by
// their writer (nothing here). The first failure.
int32_t S_bind_update_columns(DB_STREAM* stream, DB_VYA* vya, OraInsertValues* v, int32_t with_shape,
                              bool binary_storage);

// Binds :anno_cad of an update as LONG RAW with the row's annotation/CAD bytes, NULL
// when there are none. -51 with the DBMS error in the stream, the statement freed.
int32_t S_bind_spatial_annocad_column(DB_STREAM* stream, DB_VYA* vya, OraInsertValues* v);

// The derived annotation/CAD values of a row of an SDO_GEOMETRY annotation or CAD layer
// from its shape (null: both NULL): with annotation, CAD data or the layer_mask bit 0x80
// the shape's transfer form followed by its point count (32-bit) and entity (16-bit),
// little-endian; else bytes that are not a CAD block as they are; else NULL. The text
// is the shape's annotation text. -27 for a shape without a transfer form to store.
int32_t S_sqltype_anno_values(OraInsertValues* v, COMPRESSED_FEATURE* shape, int32_t layer_mask);
// Binds :anno_cad (LONG RAW) and, with the text column, :anno_text to the row's derived
// values. -51 with the DBMS error in the stream, the statement freed.
// An update names the text's bind after its columns (`text_bind`).
int32_t S_sqltype_bind_anno_columns(DB_STREAM* stream, DB_VYA* vya, OraInsertValues* v,
                                    const char* text_bind = ":anno_text");

// Whether annotation/CAD bytes are something other than a CAD block: 0 for a CAD block
// (a varLONG, then the block's mark), 1 otherwise.
int32_t S_check_cad_blob(const uint8_t* bytes, int32_t length);

// Records a failed bind or execute of an insert: the DBMS error in the stream, the
// statement freed and made ready again; -51.
int32_t db_insert_statement_failed(DB_STREAM* stream, DB_VYA* vya, const char* format);

}  // namespace vyr::ora
