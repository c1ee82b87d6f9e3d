// Metadata rows through the engine's procedures on the primary connection. Each procedure
// answers one INTEGER, 0 for success; another answer becomes the instance's extended error
// as the routines' codes do. The calls end no unit of work: their callers do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "connection/ifx_instance.h"
#include "vyr/backend_api.h"
#include "vyr/cli/catalog/metadata_writes.h"
#include "vyr/errors.h"
#include "vyr/metadata_record.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

// The ids one delete call takes; the places it does not need are -1.
constexpr size_t kMetadataIdsPerCall = 10;

// The records inserted by one prepared call, stopping at the first refusal.
int db_metadata_insert_rows_in_unit(DB_INSTANCE* inst, const DB_METADATA_RECORD* records, int32_t count);
// One call of the delete procedure on up to ten ids.
int db_metadata_delete_ids(DB_INSTANCE* inst, const int32_t* ids, size_t count);
// One row's class, property, value and description, stamped with the local time.
int db_metadata_update_row(DB_INSTANCE* inst, const DB_METADATA_RECORD* record);
// The rows whose record ids the query selects (its markers bound to the wide values)
// deleted inside the caller's unit of work; QO_NO_STATISTICS when it selects none.
int db_metadata_delete_by_query_in_unit(DB_INSTANCE* inst, const std::u16string& query,
                                        const std::vector<std::u16string>& values);

// The locator ids a registered table's metadata rows name (malloc'd, the caller frees
// them), read by the family's locator code (tables/ifx_locators.cpp).
int db_registered_table_locator_ids(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t** ids, int32_t* count);

// The family's policy over these calls, for its deletes by query and by condition.
const vyr::cli::MetadataWritePolicy& db_metadata_write_policy();

// A write as one unit of the primary connection: committed when it succeeds, rolled back
// with its error kept when it fails; inside a user transaction the user's end decides.
template <typename Work>
int db_metadata_unit(DB_INSTANCE* inst, Work work) {
  int rc = DB_trans_updt_start(inst);
  if (rc == 0) rc = work();
  if (rc == 0) return DB_trans_updt_commit(inst) == 0 ? 0 : QO_DB_IO_ERROR;
  const DB_XERR kept = inst->common.xerr;
  (void)DB_trans_updt_rollback(inst);
  inst->common.xerr = kept;
  return rc;
}

}  // namespace vyr::informix
