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

}  // namespace vyr::sqlserver
