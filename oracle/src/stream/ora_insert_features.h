// The feature side of an insert into a binary layer: the row of F<n> written through
// bound variables for each inserted shape (its values in layer coordinates), the grid
// index rows of S<n> the shape occupies, the stream's running envelope of written
// shapes, and the buffered form that writes many features under one area lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "statement/ora_vya.h"
#include "stream/ora_feature_buffer.h"
#include "vyr/common/grid_cells.h"
#include "vyr/layer_record.h"
#include "vyr/shape/shape.h"

struct DB_STREAM;

namespace vyr::ora {

// One feature-table row as it is bound: the feature's values in layer coordinates.
struct OraFeatureRowValues {
  int64_t fid = 0;
  int32_t numofpts = 0;
  int16_t entity = 0;
  double env[4] = {};  // eminx, eminy, emaxx, emaxy
  double z[2] = {};    // eminz, emaxz: 0 on a layer without z values
  double m[2] = {};    // min_measure, max_measure, NULL together (m_indicator -1)
  int16_t m_indicator = -1;
  double area = 0, len = 0;
  VYRWCHAR anno_text[MUB_ANNO_TEXT_LEN + 1] = {};
  uint16_t anno_length = 0;
  int16_t anno_indicator = -1;
  int64_t system_env[4] = {};  // the feature's envelope in system units
};

// Index rows sent by one array execute.
constexpr int32_t kGridArrayRows = 128;

struct OraLayerInsert {
  const QO_LAYER* layer = nullptr;
  int32_t kind = 0;   // the storage kind of the layer flags
  bool grid = false;  // the layer keeps a grid index
  std::u16string feature_table, grid_table;
  DB_VYA feature{}, grid_insert{};
  OraFeatureRowValues row;  // what the feature statement is bound to
  const uint8_t* points = nullptr;
  int32_t points_length = 0;
  vyr::common::GridRule rule{};
  std::vector<vyr::common::GridCell> cells;  // index rows not yet written
  int64_t grid_values[7][kGridArrayRows] = {};
  // The buffered path: the rows' values beside the points the buffer keeps.
  OraFeatureBuffer buffer;
  std::vector<OraFeatureRowValues> buffered;

  OraLayerInsert() = default;
  OraLayerInsert(const OraLayerInsert&) = delete;
  OraLayerInsert& operator=(const OraLayerInsert&) = delete;
  ~OraLayerInsert();
};

// Prepares the feature insert of the layer on its own statement, and the grid index
// insert unless the layer is load-only or keeps no index. -196 for a storage that is
// none of the binary kinds; the SQL-type kinds and OGC WKB answer -1008; -12; the
// prepare's code.
int32_t db_init_insert_feature(DB_STREAM* stream, OraLayerInsert* f, const QO_LAYER* layer);

// Binds the feature-table columns (not the points, bound per row) and the index rows.
int32_t db_bind_insert_update_feature(DB_STREAM* stream, OraLayerInsert* f);

// The values of a feature's row: its envelope, z and measures in layer coordinates.
int32_t db_feature_row_values(const QO_LAYER* layer, const COMPRESSED_FEATURE* shape, int64_t fid,
                              OraFeatureRowValues* out);

// The bytes of a feature's points: its transfer form's size.
int32_t db_feature_points_bytes(const COMPRESSED_FEATURE* shape);

// Writes one feature's row (its id already in the record) and its index rows, and grows
// the stream's envelope of written shapes. -51 with the Oracle error in the stream.
int32_t db_execute_insert_feature(DB_STREAM* stream, OraLayerInsert* f, const COMPRESSED_FEATURE* shape);

// Sends the index rows gathered so far, kGridArrayRows at a time.
int32_t db_execute_insert_spix(DB_STREAM* stream, OraLayerInsert* f);

// The buffered path: the buffer sized for `rows` features.
int32_t db_layer_insert_buffer_init(OraLayerInsert* f, int32_t rows, int32_t points_bytes);
// Whether a feature of `length` bytes of points needs the buffered rows sent first.
bool db_layer_insert_buffer_needs_flush(const OraLayerInsert* f, int32_t length);
// Buffers one feature (its id already in the record): its values, points and lock
// envelope. The caller sends the buffer (db_layer_insert_buffer_flush) once it is full
// or holds a row too large for it (db_layer_insert_buffer_due).
int32_t db_layer_insert_buffer_add(DB_STREAM* stream, OraLayerInsert* f, const COMPRESSED_FEATURE* shape);
bool db_layer_insert_buffer_due(const OraLayerInsert* f);
// Writes the buffered features under the area lock, then their index rows. The caller
// holds the savepoint a failure goes back to; the buffer is empty afterwards.
int32_t db_layer_insert_buffer_flush(DB_STREAM* stream, OraLayerInsert* f);

}  // namespace vyr::ora
