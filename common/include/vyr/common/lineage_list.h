// Lineage lists as state records carry them (DB_STATE_INFO::lineage_list): a length
// prefix as varLONG, then each id as varINT64, the state's ancestors from the base state
// up to its parent.
#pragma once

#include <cstdint>

namespace vyr::common {

// Null and count 0 for an empty list; -12 when memory runs out.
int db_lineage_encode(const int64_t* ids, int32_t count, uint8_t** out);
int db_lineage_decode(const uint8_t* list, int32_t count, int64_t* ids);

}  // namespace vyr::common
