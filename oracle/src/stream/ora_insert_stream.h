// An insert opened on a stream: what the insert exports keep between the init, the rows
// and the flush. DB_stream_close frees it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "stream/ora_cursor_cache.h"
#include "stream/ora_edit_columns.h"
#include "stream/ora_insert_arrays.h"
#include "stream/ora_insert_features.h"
#include "stream/ora_insert_values.h"
#include "stream/ora_stgeom_objects.h"
#include "stream/ora_stgeom_write.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

struct OraInsertStream {
  DB_REGINFO registration{};
  OraEditColumnTypes types;
  std::vector<std::u16string> names;
  std::vector<const VYRWCHAR*> name_pointers;
  std::u16string default_owner;
  std::u16string target;  // as written after INSERT INTO
  OraInsertValues values;
  int64_t state_id = 0;
  int32_t buffered = 0;    // rows are gathered into arrays
  int32_t buffering_asked = 0;  // the caller flushes its rows, whether gathered or sent singly
  int32_t ready = 0;       // DB_stream_init_array_insert bound the values
  int32_t rowid_column = -1;
  // A table without registration: its identity column comes back with each row.
  int32_t unregistered = 0;
  std::u16string identity_column;
  int64_t identity = 0;
  int16_t identity_indicator = 0;
  // A binary layer: its feature rows and grid rows go with the business rows.
  std::unique_ptr<OraLayerInsert> features;
  // An ST_Geometry layer: its shapes go with the business rows as the type's constructor.
  int32_t st_layer = 0;
  int32_t sdo_layer = 0;  // the shape goes as an SDO_GEOMETRY object bound to :sdo1
  // An unregistered table's SDO_GEOMETRY column: the object bound as the column's ":a<n>".
  int32_t noreg_sdo = 0;
  std::unique_ptr<OraStgeomInsert> st;
  // An unregistered table's ST_Geometry column: each row's value bound whole as ":a<n>",
  // its points written through the locator the row returns (st holds the values' rules).
  std::unique_ptr<OraStgeomObjectWrite> st_object;
  std::u16string table;  // the target's table part, the INSERT's alias
  // An archiving table that is not multiversioned: its rows are dated by :kwx1.
  int32_t archiving = 0;
  int32_t no_area_locks = 0;
  // XML columns the engine stores: the row carries each document's id, its document
  // written first (the XML code's, through the instance).
  int32_t xml_columns = 0;
  std::vector<int32_t> xml_ids;
  // XMLTYPE columns: each row's documents bound as objects (the stream's xml_values).
  int32_t native_xml_columns = 0;
  // An adds-table insert held the registration's cached insert statement: the rows go
  // through it (null: through the stream's own).
  DB_VERSIONED_CURSORS* cached = nullptr;
};

void db_insert_stream_free(DB_STREAM* stream);

}  // namespace vyr::ora
