// What the companion tables of a registered table (adds, deletes, history) are made
// from besides the business table's catalogue: its XML columns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/mss_instance.h"

namespace vyr::sqlserver {

struct REG_XML_COLUMN {
  int32_t id = 0;
  std::u16string name, keyword;
};

// The registration's XML columns (id, column, keyword); -322 for a column name that is
// no identifier.
int db_registration_xml_columns(DB_INSTANCE* inst, int32_t registration_id, std::vector<REG_XML_COLUMN>* out);

// Indexes of the business table that a companion table (adds or history) does not copy,
// appended to `out`: the row-id index `rowid_index` with every unique index on the
// row-id column alone, and the indexes the engine keeps for the XML columns `xml_ids`
// and the raster column `raster_id` (0 for none).
int db_companion_engine_indexes(DB_INSTANCE* inst, const std::u16string& business, const std::u16string& rowid_index,
                                const VYRWCHAR* rowid_column, std::vector<std::u16string>* out);
void db_companion_column_indexes(const std::vector<int32_t>& xml_ids, int32_t raster_id,
                                 std::vector<std::u16string>* out);
// The business table's native XML indexes, appended to `out`.
int db_companion_native_xml_indexes(DB_INSTANCE* inst, const std::u16string& business,
                                    std::vector<std::u16string>* out);

}  // namespace vyr::sqlserver
