// Lineage lists as state records carry them (DB_STATE_INFO::lineage_list): a length
// prefix as varLONG, then each id as varINT64, the state's ancestors from the base state
// up to its parent.
#pragma once

#include <cstdint>

#include "vyr/types.h"

namespace vyr::common {

// Null and count 0 for an empty list; -12 when memory runs out.
int db_lineage_encode(const int64_t* ids, int32_t count, uint8_t** out);
int db_lineage_decode(const uint8_t* list, int32_t count, int64_t* ids);

// A list of state ids as text for an IN list: the caller's formatter (a
// DB_STATE_IDS_FORMATTER) writes it when one is given, else "0,7,12" is malloc'ed here;
// a negative id is no state (-181).
int db_state_ids_text(const int64_t* ids, int32_t count, void* formatter, VYRWCHAR** text);

}  // namespace vyr::common
