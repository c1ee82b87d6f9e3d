// Lineage lists as state records carry them (DB_STATE_INFO::lineage_list): a length
// prefix as varLONG, then each id as varINT64, the state's ancestors from the base state
// up to its parent.
#pragma once

#include <cstdint>
#include <vector>

#include "vyr/types.h"

namespace vyr::common {

// Null and count 0 for an empty list; -12 when memory runs out.
int db_lineage_encode(const int64_t* ids, int32_t count, uint8_t** out);
int db_lineage_decode(const uint8_t* list, int32_t count, int64_t* ids);

// A list of state ids as text for an IN list: the caller's formatter (a
// DB_STATE_IDS_FORMATTER) writes it when one is given, else "0,7,12" is malloc'ed here;
// a negative id is no state (-181).
int db_state_ids_text(const int64_t* ids, int32_t count, void* formatter, VYRWCHAR** text);
// The reverse of that default form: "0, 7,12" into its ids. Blanks around an id are
// allowed, nothing else: an empty item, a sign, a letter or an id that does not fit is
// -42, so that no other text reaches a statement through a list.
int db_state_ids_parse(const VYRWCHAR* text, std::vector<int64_t>* ids);

}  // namespace vyr::common
