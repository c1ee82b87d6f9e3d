// The ids of a registration's XML columns in VYR_XML_COLUMNS, for the layers below the
// XML columns' own folder.
#pragma once

#include <cstdint>
#include <vector>

struct DB_INSTANCE;

namespace vyr::db2 {

// Read on the autonomous connection, whose read then ends; a failure is the statement's,
// in the extended error.
int db_registration_xml_column_ids(DB_INSTANCE* inst, int32_t registration_id, std::vector<int32_t>* ids);

}  // namespace vyr::db2
