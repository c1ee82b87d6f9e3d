// Informix's scans of the table registry (the CLI family's scans with Informix's texts):
// by an id list (up to 30 ids on one statement kept prepared, longer lists on their own),
// over every registration a DBA sees or the ones the user may use or owns, and over a
// bitmap of ids in chunks of 150. Every scan runs on the secondary connection, whose
// work ends with the scan: committed after its last row, rolled back on a failure.
#pragma once

#include <cstdint>

#include "connection/ifx_instance.h"
#include "vyr/core/bitmap.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

// start 1 opens the scan and answers its first row, 0 the next; -4 after the last, -14
// without an open scan, -51 with the extended error for a failed statement.
int S_registration_list_scan(DB_INSTANCE* inst, int32_t start, int32_t count, const int32_t* ids, DB_REGINFO* out);
int db_registration_scan_id_set(DB_INSTANCE* inst, int32_t start, const MUB_BITMAP* bitmap, DB_REGINFO* out);
// The registrations modified in lineage `lineage` by a state from `low_state` up to,
// not including, `high_state`.
int db_registration_scan_modified(DB_INSTANCE* inst, int32_t start, int64_t low_state, int64_t high_state,
                                  int64_t lineage, DB_REGINFO* out);
// The scans' statements, at the instance's close.
void db_registry_scans_free(DB_INSTANCE* inst);

}  // namespace vyr::informix
