// A state record's lineage list (DB_STATE_INFO::lineage_list) as ids: the state's
// ancestors from the base state up to its parent.
#pragma once

#include <cstdint>
#include <vector>

#include "vyr/backend/registry.h"

namespace vyr::common {

// The list's ids, none when the record has none; the decode's failure otherwise.
int db_lineage_ids(const DB_STATE_INFO& state, std::vector<int64_t>* ids);
// The state's parent: the list's last id, 0 when there is no list.
int db_lineage_parent(const DB_STATE_INFO& state, int64_t* parent);
// Whether `id` is on the list (*held); false for no list.
int db_lineage_holds(const DB_STATE_INFO& state, int64_t id, bool* held);

}  // namespace vyr::common
