// The metadata table's reads written once over the back-end's own (its root's
// metadata_table): the SELECT of one row, the scan and the row policy stay its own.
#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/common/metadata_rows.h"
#include "vyr/errors.h"

namespace {

// Without an instance there is nothing to ask the root for.
int scan(DB_INSTANCE* inst, int first, DB_METADATA_RECORD* record, const VYRWCHAR* filter,
         const VYRWCHAR* object_name) {
  if (!inst) return QO_INVALID_POINTER;
  const vyr::common::MetadataTable* table = vyr::common::backend().metadata_table();
  if (!table) return QO_FUNCTION_NOT_SUPPORTED;
  return vyr::common::db_metadata_export_scan(table->scan, inst, first, record, filter, object_name);
}

}  // namespace

extern "C" {

VYR_EXPORT int DB_metadata_get_info_by_id(DB_INSTANCE* inst, int32_t record_id, DB_METADATA_RECORD* record) {
  if (!inst) return QO_INVALID_POINTER;
  const vyr::common::MetadataTable* table = vyr::common::backend().metadata_table();
  if (!table) return QO_FUNCTION_NOT_SUPPORTED;
  return vyr::common::db_metadata_export_get_by_id(table->select, table->policy, inst, record_id, record);
}

VYR_EXPORT int DB_metadata_first(DB_INSTANCE* inst, DB_METADATA_RECORD* record, const VYRWCHAR* filter,
                                 const VYRWCHAR* object_name) {
  return scan(inst, 1, record, filter, object_name);
}

VYR_EXPORT int DB_metadata_next(DB_INSTANCE* inst, DB_METADATA_RECORD* record, const VYRWCHAR* filter,
                                const VYRWCHAR* object_name) {
  return scan(inst, 0, record, filter, object_name);
}

}  // extern "C"
