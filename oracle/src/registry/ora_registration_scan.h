// Scans of the table registry: every registration the current user may see (all of
// them with an ANY TABLE privilege, else those of tables granted to the user and the
// user's own), or the registrations of a list of ids, which only the shared state asks
// for. Rows come 100 a fetch into column arrays.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "connection/ora_instance.h"
#include "vyr/reginfo.h"

typedef struct MUB_BITMAP MUB_BITMAP;

namespace vyr::ora {

// Rows a fetch asks for; ids an id-list scan takes at once.
constexpr int32_t kRegistryBlock = 100;
constexpr int32_t kRegistryIdBatch = 150;

// The scan of the instance (one at a time: a new start abandons the one in progress).
// 0 with the next record, -4 after the last, -14 without a scan.
int S_scan_registrations(DB_INSTANCE* inst, int32_t start, DB_REGINFO* out);
// The registrations of these ids (no privilege filter), ordered by id.
int S_scan_registration_ids(DB_INSTANCE* inst, const std::vector<int32_t>& ids, DB_REGINFO* out);
// The registrations whose bit is set (bit k: id k + 1), 150 ids a query; without a
// bitmap the plain scan.
int db_registration_scan_bitmap(DB_INSTANCE* inst, int32_t start, const MUB_BITMAP* bitmap, DB_REGINFO* out);
// The registrations of the tables modified in the lineage's states from low (included)
// to high (left out), a scan of its own beside the one above.
int db_registration_scan_modified(DB_INSTANCE* inst, int32_t start, int64_t low_state, int64_t high_state,
                                  int64_t lineage, DB_REGINFO* out);
void db_registration_scan_free(DB_INSTANCE* inst);
// One registration by id, or by [owner.]table (the connected user the default owner):
// -220 when there is none, -37 without TABLE_REGISTRY.
int S_query_registry_table_by_id(DB_INSTANCE* inst, int32_t registration_id, DB_REGINFO* out);
int S_query_registry_table_by_name(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, DB_REGINFO* out);

}  // namespace vyr::ora
