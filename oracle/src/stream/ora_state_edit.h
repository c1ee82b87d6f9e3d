// Edits of a multiversioned table in a version's state: the rows are read through the
// state's view of the table (the versioning code's derived table, reached through the
// instance's hook), and each row is then changed in the state's own adds row or hidden
// from the state by a deletes row; the base table and other states' rows are never
// written. What the stream keeps between calls is freed by DB_stream_close.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "statement/ora_number.h"
#include "statement/ora_vya.h"
#include "vyr/backend/stream_query.h"
#include "vyr/column_def.h"
#include "vyr/raster_column_record.h"
#include "vyr/raster_records.h"
#include "vyr/reginfo.h"

struct DB_STREAM;

namespace vyr::ora {

struct OraLayerInsert;
struct OraStgeomInsert;

constexpr int32_t kStateFetchRows = 250;   // rows a fetch of the view reads
constexpr int32_t kStateDeletesRows = 250;  // deletes rows an array insert writes
constexpr int32_t kStateAddsPairs = 150;    // own adds rows one delete removes
constexpr int32_t kStateIdsInText = 150;    // ids an ordered update writes into its read

// The tables of one registration as the statements write them.
struct OraStateNames {
  std::u16string table, adds, deletes, rowid, alias;
  // A binary layer: the spatial column (it holds the feature id), F<n> and S<n>.
  std::u16string feature_key, feature_table, grid_table;
  int32_t layer_id = 0;
};

// One row of the state's view: its id, its feature id (-1 none), the state whose
// version the view shows (0 a base row).
struct OraStateRow {
  int64_t id = 0, feature = -1, state = 0;
};

// The read through the state's view, its binds and its array defines.
struct OraStateRead {
  DB_VYA vya{};
  int32_t prepared = 0;
  int32_t binds_lineage = 0;
  int32_t parameters = 0;   // the stream's parameters are bound at each execution
  int32_t by_ids = 0;       // the condition reads the ids of :numtab
  int32_t row_id_bound = 0;  // the condition reads the row of :row_id
  int64_t row_id = 0;
  uint8_t lineage_name[kOraNumberBytes] = {}, state_id[kOraNumberBytes] = {};
  int64_t ids[kStateFetchRows] = {};
  int64_t features[kStateFetchRows] = {};
  int16_t feature_ind[kStateFetchRows] = {};
  uint8_t states[kStateFetchRows][kOraNumberBytes] = {};
};

// Deletes rows waiting for their array insert.
struct OraDeletesRows {
  DB_VYA vya{};
  int32_t prepared = 0;
  int32_t count = 0;
  int64_t ids[kStateDeletesRows] = {};
  uint8_t states[kStateDeletesRows][kOraNumberBytes] = {};
  uint8_t deleted_at[kStateDeletesRows][kOraNumberBytes] = {};
};

// The statements that find and remove a binary layer's feature no row version uses.
struct OraStateFeatures {
  DB_VYA count{}, feature{};
  int32_t count_prepared = 0, delete_prepared = 0;
  int64_t fid = 0, fid2 = 0, users = 0;
};

// One versioned delete: its names, read, pending deletes rows and own adds rows.
struct OraStateDelete {
  int32_t named = 0;
  OraStateNames names;
  OraStateRead read;
  OraDeletesRows deletes;
  std::vector<std::pair<int64_t, int64_t>> adds;  // (row id, state) of the state's own rows
  OraStateFeatures features;
  int32_t executed = 0;  // a prepared delete: later calls bind again only
  int32_t savepoint = 0;  // the call's savepoint is set
  // What the prepared delete's read was written for: another condition or table is
  // another read.
  int32_t registration_id = 0;
  std::u16string prepared_where;
  // The registration read, its XML columns' documents go with the own adds rows.
  DB_REGINFO registration{};
};

// A versioned update, from its set-up to the close.
struct OraStateUpdate {
  enum Mode : int32_t { kWhere = 1, kSetRow = 2, kRow = 3, kOrdered = 4 };
  int32_t mode = 0;
  DB_REGINFO registration{};
  std::vector<DB_COLUMN_DEF> defs;      // the caller's; in row and ordered modes the row id last
  std::vector<std::u16string> columns;  // the updated columns' names as SQL takes them
  std::u16string where;                 // the checked condition, markers as bind names
  int64_t row_id = 0;                   // the set-row mode's row
  std::vector<int64_t> ids;             // the ordered mode's ids, ascending
  int32_t ids_in_collection = 0;        // more than 150 ids: read through :numtab
  int32_t named = 0;
  OraStateNames names;
  std::vector<std::u16string> table_columns;  // every column of the table, in order
  OraStateRead read;
  std::vector<OraStateRow> pending;  // ordered mode: the rows read, in row-id order
  size_t next = 0;
  int32_t read_done = 0;
  OraDeletesRows deletes;
  // The in-place update of the state's own row and the copies of a base row or of an
  // ancestor's adds row into the state, each bound to the values buffers.
  DB_VYA in_place{}, copy_base{}, copy_adds{};
  int32_t in_place_prepared = 0, copy_base_prepared = 0, copy_adds_prepared = 0;
  int64_t bound_row = 0;
  uint8_t bound_state[kOraNumberBytes] = {}, edit_state[kOraNumberBytes] = {};
  void* values = nullptr;  // OraInsertValues, owned (ora_insert_values.h)
  // A binary layer's spatial column among the updated ones (-1 none): each version the
  // update writes gets its feature, a new one where another version holds the old.
  int16_t shape_at = -1;
  int16_t raster_at = -1;  // the raster column among the updated ones
  // The shape column is an SDO_GEOMETRY layer's: its value goes in the row itself, as the
  // stream's row object (:sdo1), and there is no feature to keep.
  int32_t sdo_shape = 0;
  // The shape column is an ST_Geometry layer's: its value is the type's constructor over
  // the writer's binds (:st1 to :st14), a NULL shape set NULL in the version's row after.
  std::shared_ptr<OraStgeomInsert> st;
  std::shared_ptr<OraLayerInsert> features;
  OraStateFeatures shared;
  // XML columns among the updated ones: each version the update writes gets the id of
  // its document (the XML code's record on the stream writes them).
  int32_t xml_columns = 0;
  int32_t lob_columns = 0;  // large objects among the updated columns, bound with each row
  std::vector<int32_t> xml_ids;  // per caller column
};

struct OraStateEdit {
  OraStateDelete prepared_delete;  // DB_stream_execute_delete_state's, kept across calls
  OraStateUpdate* update = nullptr;
};

OraStateEdit* db_state_edit(DB_STREAM* stream);
void db_state_edit_free(DB_STREAM* stream);
void db_state_update_free(DB_STREAM* stream);
// The raster id of the row the stream's update in a state selects, read through the
// state's view (the single-row form takes the row id given), with the bands of an
// ST_Raster value; -113 without an update.
int32_t db_state_update_raster_id(DB_STREAM* stream, const QO_RASTERCOLUMN& column, const DB_STATE_SELECT* state,
                                  const int64_t* row_value, bool use_row_value, int32_t* raster_id,
                                  std::vector<QO_RASTERBAND>* bands);

// The FROM text of the version's view of one versioned table, selecting the given columns;
// *binds_lineage says whether it binds the state's lineage and id.
int32_t db_state_view_from(DB_STREAM* stream, int32_t registration_id, const OraStateNames& n,
                           const std::vector<const VYRWCHAR*>& columns, std::u16string* from, int32_t* binds_lineage);

// The registration's tables; a layer's binary storage read from the layer cache.
int32_t db_state_names(DB_STREAM* stream, const DB_REGINFO& r, OraStateNames* out);
// The caller's condition checked, parenthesised, its markers numbered and the table's
// qualifiers turned into the view's alias; empty for none.
int32_t db_state_condition(DB_STREAM* stream, const OraStateNames& n, const VYRWCHAR* where, std::u16string* out);
// "SELECT <items> FROM <the state's view> [WHERE <condition>] [ORDER BY <row id>]"
// prepared on the read with its binds; the view's columns are the row id, a binary
// layer's feature id and VYR_STATE_ID.
int32_t db_state_read_prepare(DB_STREAM* stream, const DB_REGINFO& r, const OraStateNames& n, OraStateRead* read,
                              const std::u16string& condition, bool first_rows, bool ordered);
// Executes the read for the state and hands out every row it reads, 250 a fetch.
int32_t db_state_read_rows(DB_STREAM* stream, OraStateRead* read, const DB_STATE_SELECT* state, void* numtab,
                           std::vector<OraStateRow>* rows);
// Locks the deletes table for the transaction (through the instance's hook).
int32_t db_state_lock_deletes(DB_STREAM* stream, const DB_REGINFO& r);
// A deletes row (row id, the hidden version's state, the edit state) queued; a full
// array is written.
int32_t db_state_deletes_add(DB_STREAM* stream, const OraStateNames& n, OraDeletesRows* d, int64_t row_id,
                             int64_t row_state, int64_t edit_state);
int32_t db_state_deletes_flush(DB_STREAM* stream, const OraStateNames& n, OraDeletesRows* d);
// Copies another version's save kept in the state (row id, state), changed or removed
// in place: the state's own edits from now on, their marks go.
int32_t db_state_unpin_rows(DB_STREAM* stream, const OraStateNames& n,
                            const std::vector<std::pair<int64_t, int64_t>>& rows);
// Whether another row version than the one changing holds the feature (the business
// table's rows and every adds row): -22 when none holds it at all.
int32_t S_is_shape_multiply_used(DB_STREAM* stream, const OraStateNames& n, OraStateFeatures* f, int64_t fid,
                                 bool* shared);
// The feature row; -22 without it. Its grid rows go by S_delete_features_grid_rows.
int32_t S_delete_feature(DB_STREAM* stream, const OraStateNames& n, OraStateFeatures* f, int64_t fid);
// The grid rows of the features, in one delete by the number collection.
int32_t S_delete_features_grid_rows(DB_STREAM* stream, const DB_REGINFO& r, const OraStateNames& n,
                                    const std::vector<int64_t>& fids);
// The admin schema's number collection holding the ids (the caller frees it).
int32_t db_state_id_collection(DB_STREAM* stream, const int64_t* ids, int64_t count, void** out);

}  // namespace vyr::ora
