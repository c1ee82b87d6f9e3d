// Updates through a stream on DB2: the rows a condition picks or one row by its key, one
// UPDATE prepared per stream and executed once per row of values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vyr::db2 {

// "UPDATE <target> SET <column> = ?, ..." (the shape column's value `constructor`), then
// " WHERE <key> = ?" when a key is given, else " WHERE (<where>)" when there is a condition.
std::u16string db_update_sql(const std::u16string& target, const std::vector<std::u16string>& columns,
                             int16_t shape_index, const std::u16string& constructor, const std::u16string& where,
                             const std::u16string& key);

}  // namespace vyr::db2
