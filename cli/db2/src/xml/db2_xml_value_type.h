#pragma once

#include <cstdint>

namespace vyr::db2 {

// The SQL type a value index of an XML tag's data type is generated as; null for a
// data type no value index serves.
const char16_t* db_xml_value_index_type(int32_t data_type);

}  // namespace vyr::db2
