// Edits of a table archived in place through a stream.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

// The open versions of the rows `condition` names (a condition on `target`, or with
// `row_id` the row-id column's name) closed at the stream's archive time, or at the
// DBMS's current UTC time when the stream has none; where a version closed at that time
// exists already (-803) the open one is deleted. 0, -1002 when no open version matched,
// or the failure (the stream's extended error).
int S_archive_delete_open(DB_STREAM* stream, const DB_REGINFO& reg, const std::u16string& target,
                          const std::u16string& condition, const int64_t* row_id);

}  // namespace vyr::db2
