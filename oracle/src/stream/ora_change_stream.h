// An update or delete opened on a stream: what its exports keep between the init and
// the executes. DB_stream_close frees it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "stream/ora_edit_columns.h"
#include "stream/ora_insert_values.h"
#include "stream/ora_update_archive.h"
#include "vyr/column_def.h"
#include "vyr/reginfo.h"

struct DB_STREAM;

namespace vyr::ora {

struct OraLayerInsert;
struct OraStgeomInsert;
struct OraStgeomObjectWrite;

struct OraChangeStream {
  // The prepared table delete: its table as written after DELETE FROM, the caller's
  // checked condition (empty for none), and whether the stream's statement holds it.
  std::u16string delete_target;
  std::u16string delete_where;
  int32_t delete_prepared = 0;

  // The update: by condition, or one row of a registered table or of one without
  // registration.
  enum Kind : int32_t { kNone = 0, kWhere = 1, kRow = 2, kNoregRow = 3 };
  int32_t update_kind = kNone;
  // XML columns the engine stores, of a row updated by its id or of the rows of a
  // condition: their documents are written first (the XML code's, through the instance), the row keeps their ids.
  int32_t xml_columns = 0;
  std::vector<int32_t> xml_ids;
  // 1 for each column that is such an XML column (of an update by condition too).
  std::vector<int8_t> engine_xml;
  // XMLTYPE columns: each row's documents bound as objects (the stream's xml_values).
  int32_t native_xml_columns = 0;
  DB_REGINFO registration{};
  std::u16string owner, table;         // the updated table, its parts as SQL takes them
  std::vector<std::u16string> columns;  // the column part of each name
  OraEditColumnTypes types;
  std::vector<DB_COLUMN_DEF> defs;      // the client types, the stream's own copy
  OraInsertValues values;               // each column bound as ":a<position>"
  int32_t buffers_ready = 0;
  // A binary layer's: its id, its table and spatial column, its feature table.
  int32_t layer_id = 0;
  std::u16string layer_table, spatial_column, feature_table;
  // An SDO_GEOMETRY layer's: its shape goes as the object bound to :sdo1.
  int32_t sdo_layer = 0;
  // Its annotation or CAD layer's derived columns the update writes from each row's
  // shape (0 none, 1 QO_ANNO_CAD_DATA, 2 also QO_ANNO_TEXT), unless the caller names them.
  int32_t anno_columns = 0;
  int32_t anno_prepared = 0;  // the prepared text sets them
  // An ST_Geometry layer's: its shape goes as the type's constructor (st_value) over the
  // writer's binds.
  int32_t st_layer = 0;
  // A layer of a storage kind whose shapes no writer here takes: its other columns only.
  int32_t unknown_storage = 0;
  std::u16string st_value;
  std::shared_ptr<OraStgeomInsert> st;
  // An update by condition binds the shape whole (:st1) and writes its points through
  // the locators it returns, every row it matched.
  int32_t st_object = 0;
  std::shared_ptr<OraStgeomObjectWrite> st_write;
  std::u16string where;        // the checked condition, markers as bind names; empty: none
  std::u16string key;          // one row: the row's condition
  int32_t key_in_values = 0;   // the last value is the row's id or key
  int64_t row_id = 0;          // else the row's id
  int32_t update_prepared = 0;
  int32_t joined = 0;          // the prepared text joins the feature table
  int32_t null_shape = 0;      // the prepared text sets the shape NULL
  // A multiversioned table's GeoRaster or ST_Raster column among the updated ones: the
  // rows each execute changes are checked first for rasters other rows still name.
  int32_t shared_raster_check = 0;
  // A table archiving in place: the row-id column, the moments the UPDATE binds.
  int32_t archive = 0;
  std::u16string archive_id_column;
  OraArchiveMoments moments;
  // A binary layer's feature writer of a single-row update with a new shape
  // (ora_update_features.h), made on first need.
  std::shared_ptr<OraLayerInsert> feature_writer;
  void reset_update() {
    const std::u16string target = delete_target, condition = delete_where;
    const int32_t prepared = delete_prepared;
    *this = OraChangeStream();
    delete_target = target, delete_where = condition, delete_prepared = prepared;
  }
};

// The stream's record, made on first use; null when it cannot be made.
OraChangeStream* db_change_stream(DB_STREAM* stream);
void db_change_stream_free(DB_STREAM* stream);

// A plain update or delete of a multiversioned table would change base rows under every
// version: only schema-edit mode writes its tables directly, unless the registration
// moves the edits to the base table (-113 otherwise).
int32_t db_refuse_plain_versioned_edit(const DB_STREAM* stream, const DB_REGINFO* reg);

// The row ids a query of one id column reads, 100 a fetch, the stream's parameters bound
// unless `parameters` is false (and :max_date when given). 0, -12, the prepare's codes,
// -51 with the DBMS error.
int32_t db_select_bound_ids(DB_STREAM* stream, const std::u16string& sql, const uint8_t* max_date,
                            std::vector<int64_t>* out, bool parameters = true);

}  // namespace vyr::ora
