// Deletes through a stream on DB2: what the envelope of a set-up delete reads of it.
#pragma once

#include <string>

#include "vyr/backend_api.h"

namespace vyr::db2 {

// The condition of the delete the stream set up (the caller's, checked; "" for every
// row); no delete set up is -113.
int db_delete_stream_condition(DB_STREAM* stream, std::u16string* condition);

}  // namespace vyr::db2
