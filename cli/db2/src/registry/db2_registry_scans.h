// DB2's scans of TABLE_REGISTRY (the CLI family's scans with DB2's texts): by an id list
// of at least 30 markers, over every registration a DBADM sees or the ones the user may
// use or owns, over a bitmap of ids in chunks of 150, and over the registrations
// modified in a segment of a lineage. Every scan runs on the autonomous connection,
// whose unit of work ends with the scan (the modified-tables scan commits per row).
#pragma once

#include <cstdint>

#include "vyr/core/bitmap.h"
#include "vyr/reginfo.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// start 1 opens the scan and answers its first row, 0 the next; -4 after the last, -14
// without an open scan, -51 with the extended error for a failed statement.
int db_registration_scan_ids(DB_INSTANCE* inst, int32_t start, int32_t count, const int32_t* ids, DB_REGINFO* out);
int db_registration_scan_id_set(DB_INSTANCE* inst, int32_t start, const MUB_BITMAP* bitmap, DB_REGINFO* out);
int db_registration_scan_modified(DB_INSTANCE* inst, int32_t start, int64_t low_state, int64_t high_state,
                                  int64_t lineage, DB_REGINFO* out);

}  // namespace vyr::db2
