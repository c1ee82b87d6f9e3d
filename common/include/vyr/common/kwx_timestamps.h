// The change counters of the kwexstore tables as the timestamp list hands them out.
#pragma once

#include <cstdint>
#include <functional>

#include "vyr/backend/table_catalog.h"
#include "vyr/common/cursor.h"

namespace vyr::common {

// Collects the rows of the executed "SELECT table_name, last_modified_count FROM ..."
// (`rc` is what its execution returned) into a list the caller frees with free();
// `get_count` reads the counter of the current row (a NULL one reads as 0). 0 with the
// list at the end of the rows, else the first failure with nothing handed out.
int db_kwx_timestamps_collect(Cursor& cursor, int rc, const std::function<int(int* null, uint32_t* value)>& get_count,
                              DB_KWX_TABLE_TIMESTAMP** list, int32_t* count);

}  // namespace vyr::common
