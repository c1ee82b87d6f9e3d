// Updates through a stream on DB2: the rows a condition picks or one row by its key, one
// UPDATE prepared per stream and executed once per row of values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/backend_api.h"

namespace vyr::db2 {

// "UPDATE <target> SET <column> = ?, ..." (the shape column's value `constructor`), then
// " WHERE <key> = ?" when a key is given, else " WHERE (<where>)" when there is a condition.
std::u16string db_update_sql(const std::u16string& target, const std::vector<std::u16string>& columns,
                             int16_t shape_index, const std::u16string& constructor, const std::u16string& where,
                             const std::u16string& key);

// The rows the stream's update changes, as a condition on its table for their envelope:
// the caller's condition ("" for every row) or "<key> = <id>" for one fixed row. A row
// whose id comes with each row's values has none (-83); no update is -113.
int db_update_stream_condition(DB_STREAM* stream, std::u16string* condition);
// The update's shape column among the values set, -1 before its buffers or without one.
int16_t db_update_stream_shape_column(DB_STREAM* stream);

}  // namespace vyr::db2
