// The metadata rows' writes: each export one unit of the primary connection, committed
// when every call answered 0 and rolled back, with the refusal kept, when one did not.
#include "tables/ifx_metadata_calls.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/metadata_record.h"

namespace ifx = vyr::informix;

extern "C" {

int DB_sp_metadata_def_insert(DB_INSTANCE* inst, DB_METADATA_RECORD** records, int32_t count) {
  if (!inst || (count > 0 && (!records || !*records))) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (count <= 0) return 0;
  try {
    return ifx::db_metadata_unit(inst, [&] { return ifx::db_metadata_insert_rows_in_unit(inst, *records, count); });
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// At most ten ids a call; more go in calls of ten, the whole one unit.
int DB_sp_metadata_def_delete(DB_INSTANCE* inst, int32_t count, const int32_t* record_ids) {
  if (!inst || (count > 0 && !record_ids)) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  const size_t n = count > 0 ? size_t(count) : 0;
  return ifx::db_metadata_unit(inst, [&] {
    size_t at = 0;
    for (; n - at > ifx::kMetadataIdsPerCall; at += ifx::kMetadataIdsPerCall)
      if (int rc = ifx::db_metadata_delete_ids(inst, record_ids + at, ifx::kMetadataIdsPerCall)) return rc;
    return ifx::db_metadata_delete_ids(inst, n ? record_ids + at : nullptr, n - at);
  });
}

int DB_sp_metadata_def_update(DB_INSTANCE* inst, const DB_METADATA_RECORD* record) {
  if (!inst || !record) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  return ifx::db_metadata_unit(inst, [&] { return ifx::db_metadata_update_row(inst, record); });
}

}  // extern "C"
