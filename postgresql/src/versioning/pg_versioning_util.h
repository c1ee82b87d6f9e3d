// Small pieces shared by the state, version and registry writers: calls of the
// installed functions, SQLSTATE tests on the extended error, times and owners.
#pragma once

#include <cstdint>
#include <string>

#include "statement/pg_cursor.h"
#include "connection/pg_instance.h"
#include "vyr/backend/registry.h"
#include "vyr/common/lineage_list.h"

namespace vyr::pg {

// Lower-cased owner with the instance's rules.
std::u16string db_lower_owner(DB_INSTANCE* inst, const VYRWCHAR* owner);
// The admin-schema qualified name of an installed function or system table.
std::u16string db_vyr_name(DB_INSTANCE* inst, const char* object);
// Pause between deadlock retries of state-tree writes, in milliseconds (2,000 unless
// VYR_STATE_RETRY_MS says otherwise; tests shorten it).
int db_state_retry_pause_ms();

using vyr::common::db_lineage_decode;
using vyr::common::db_lineage_encode;
// The ancestors of a state from its lineage's ids (ascending, the state last): every id
// but the last; with a parent other than -1 that is not the id before the state, cut
// back to the latest id equal to the parent, or empty when none is.
void db_lineage_cut(const int64_t* ids, int32_t fetched, int64_t parent, int32_t* count);

}  // namespace vyr::pg
