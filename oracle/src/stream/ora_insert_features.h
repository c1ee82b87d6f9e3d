// The feature side of an insert into a binary layer: the row of F<n> written through
// bound variables for each inserted shape (its values in layer coordinates; OGC WKB
// written afterwards through the row's LOB locator, selected by its row id), the grid
// index rows of S<n> the shape occupies, the stream's running envelope of written
// shapes, and the buffered form that writes many features under one area lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "statement/ora_vya.h"
#include "stream/ora_feature_buffer.h"
#include "stream/ora_lob_rowids.h"
#include "vyr/common/grid_cells.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"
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
  // OGC WKB: rows go in with an empty LOB and return their row ids, by which the LOB
  // locators are selected and the WKB written. The select is prepared for
  // `locator_slots` ids (0: to prepare again) and defines into the set's locators.
  OraLobRowidBuffers returned;
  DB_VYA locator_select{};
  int32_t locator_slots = 0;
  std::vector<VYRWCHAR> slot_ids;
  std::vector<int16_t> slot_indicators;
  std::vector<uint16_t> slot_lengths;
  std::vector<int64_t> locator_fids;
  std::vector<int16_t> locator_indicators;
  struct Points {
    const uint8_t* bytes;
    int32_t length;
  };
  std::vector<Points> written;  // the WKB of the rows of a flush, in row order
  uint8_t* wkb = nullptr;
  int32_t wkb_capacity = 0;
  // An update in place: the old index rows go by the delete cached for the layer's
  // table registration; an update by row ids binds them from here, :row0 on.
  DB_REGINFO registration{};
  std::vector<VYRWCHAR> batch_rowids;  // kRowIdChars a row
  std::vector<uint16_t> batch_rowid_lengths;
  // The writers of in-place updates by fid and by row ids, made on first use.
  std::shared_ptr<OraLayerInsert> by_fid, by_rowids;

  OraLayerInsert() = default;
  OraLayerInsert(const OraLayerInsert&) = delete;
  OraLayerInsert& operator=(const OraLayerInsert&) = delete;
  ~OraLayerInsert();
};

// Prepares the feature insert of the layer on its own statement, and the grid index
// insert unless the layer is load-only or keeps no index. -196 for a storage that is
// none of the binary kinds; the SQL-type kinds answer -1008; -12; the prepare's code.
int32_t db_init_insert_feature(DB_STREAM* stream, OraLayerInsert* f, const QO_LAYER* layer);

// The feature insert's text prepared on its statement.
int32_t db_prepare_insert_feature(DB_STREAM* stream, OraLayerInsert* f);
// The grid index insert of S<n> prepared, with the layer's grid rule.
int32_t db_init_insert_spix(DB_STREAM* stream, OraLayerInsert* f);
// The index rows' binds, one array a column.
int32_t S_bind_spix_record(DB_STREAM* stream, OraLayerInsert* f);
// OGC WKB: :row_id bound for the row ids the inserts return, one slot a row, the
// returning-row-id buffers sized for the most rows an array carries.
int32_t S_LOB_bind_returning_rowids(DB_STREAM* stream, OraLayerInsert* f);
// The returning-row-id buffers made for at least `rows` rows; a set rebuilt leaves the
// locator select to be prepared again (its defines pointed at the old locators).
int32_t db_feature_size_returned_rowids(DB_STREAM* stream, OraLayerInsert* f, int32_t rows);

// Binds the feature-table columns (not the points, bound per row; :fid when asked) and
// the index rows.
int32_t db_bind_insert_update_feature(DB_STREAM* stream, OraLayerInsert* f, bool bind_fid = true);

// Prepares the in-place update of one row by fid (the fid bound from the row values):
// the UPDATE, the index insert and the delete of the old index rows.
// `reg` is the registration of the layer's table when the caller holds it (else the
// server's hook is asked).
int32_t db_init_update_feature(DB_STREAM* stream, OraLayerInsert* f, const QO_LAYER* layer, const DB_REGINFO* reg);
// Prepares the update of the rows given by their row ids (at most 100): on the first
// batch the index insert and delete too; later batches prepare their text again.
int32_t db_init_update_features(DB_STREAM* stream, OraLayerInsert* f, const QO_LAYER* layer, const DB_REGINFO* reg,
                                bool first_batch, const std::vector<std::u16string>& rowids);
// Runs the prepared update with the shape, deletes the old index rows of the `count`
// features and gathers their new ones (the caller sends them: db_execute_insert_spix).
// -400, -196, -51 with the Oracle error in the stream.
int32_t db_execute_update_feature(DB_STREAM* stream, OraLayerInsert* f, const COMPRESSED_FEATURE* shape,
                                  int32_t count, const int64_t* fids);

// The values of a feature's row: its envelope, z and measures in layer coordinates.
int32_t db_feature_row_values(const QO_LAYER* layer, const COMPRESSED_FEATURE* shape, int64_t fid,
                              OraFeatureRowValues* out);

// Grows the stream's envelope of written shapes by one row's values.
void db_feature_extend_edit_envelope(DB_STREAM* stream, const QO_LAYER* layer, const OraFeatureRowValues& row);

// -400 for a feature with CAD data on an OGC WKB layer that is a CAD layer: its row
// could not hold them.
int32_t db_feature_refuses_cad(const OraLayerInsert* f, const COMPRESSED_FEATURE* shape);

// The bytes of a feature's points: its transfer form's size.
int32_t db_feature_points_bytes(const COMPRESSED_FEATURE* shape);

// Selects and locks the points locators of the `count` rows just inserted (their row
// ids returned), in fid order, the select prepared with at least `slots` row-id slots.
// 0; 1403 when none comes back; -51.
int32_t db_LOB_get_feat_descriptors(DB_STREAM* stream, OraLayerInsert* f, int32_t count, int32_t slots = 0);

// Writes one feature's row (its id already in the record) and its index rows, and grows
// the stream's envelope of written shapes. -51 with the Oracle error in the stream.
int32_t db_execute_insert_feature(DB_STREAM* stream, OraLayerInsert* f, const COMPRESSED_FEATURE* shape);
// The same on an update's row statement, for a row that gets a feature it had not.
int32_t db_execute_insert_row_feature(DB_STREAM* stream, OraLayerInsert* f, const COMPRESSED_FEATURE* shape);

// Sends the index rows gathered so far, kGridArrayRows at a time.
int32_t db_execute_insert_spix(DB_STREAM* stream, OraLayerInsert* f);

// The buffered path: the buffer sized for `rows` features.
int32_t db_layer_insert_buffer_init(OraLayerInsert* f, int32_t rows, int32_t points_bytes);
// The points a feature is buffered with: its transfer form, or its OGC WKB (converted
// into the insert's buffer, valid until the next conversion). -400 for CAD data on an
// OGC WKB CAD layer.
int32_t db_layer_insert_points(DB_STREAM* stream, OraLayerInsert* f, const COMPRESSED_FEATURE* shape,
                               const uint8_t** points, int32_t* length);
// Whether a feature of `length` bytes of points needs the buffered rows sent first.
bool db_layer_insert_buffer_needs_flush(const OraLayerInsert* f, int32_t length);
// Buffers one feature (its id already in the record): its values, points (OGC WKB for
// that kind, converted here; -400 for CAD data on a CAD layer) and lock
// envelope. The caller sends the buffer (db_layer_insert_buffer_flush) once it is full
// or holds a row too large for it (db_layer_insert_buffer_due).
int32_t S_copy_sqltype_feature_to_buffer(DB_STREAM* stream, OraLayerInsert* f, const COMPRESSED_FEATURE* shape,
                                         const uint8_t* points, int32_t length);
// Buffered row i made the bound single row.
void db_feature_array_select_row(OraLayerInsert* f, int32_t i);
bool db_layer_insert_buffer_due(const OraLayerInsert* f);
// Writes the buffered features under the area lock, then their index rows. The caller
// holds the savepoint a failure goes back to; the buffer is empty afterwards.
int32_t db_layer_insert_buffer_flush(DB_STREAM* stream, OraLayerInsert* f);

}  // namespace vyr::ora
