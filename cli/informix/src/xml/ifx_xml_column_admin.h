// An XML column's catalogue row rewritten, and one XML column taken off its table with
// its keys, indexes, id generator, tables and catalogue row.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ifx_instance.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

// The column's keys and indexes in the business (and adds) table, its id generator, its
// index and document tables, its catalogue row and, when named, its index definition
// (one other columns share stays): every step tried, the first failure answered.
int db_xml_remove_column(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t column_id, const std::u16string& index_name);

}  // namespace vyr::informix
