// Entries of an administration program that a back-end answers without work of its own:
// the set-up driver's registry read through the root's shared-state store (its purges
// are the group store_purges), and the entries whose answer is fixed. The admin schema's name, and what else differs,
// stays with each back-end.
#include "vyr/backend_api.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/common/backend.h"
#include "vyr/common/older_entries.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

extern "C" {

VYR_EXPORT int DBS_registration_get_by_id(DB_INSTANCE* inst, int32_t registration_id, DB_REGINFO* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  return vyr::common::backend().shared_state_store().registration_get_by_id(inst, registration_id, out);
}

VYR_EXPORT int DB_database_version_get(DB_INSTANCE*, VYRWCHAR* version) {
  if (!version) return QO_INVALID_POINTER;
  vyr::core::wcopy(version, 32, u"To be implemented.");
  return 0;
}

// No vendor raster type: nothing to pyramid.
VYR_EXPORT int DB_geor_update_pyramid(DB_STREAM*, const DB_REGINFO*, void* const*, const QO_RASTERCOLUMN*,
                                      const QO_RASTERATTRIBUTE*, int32_t) {
  return 0;
}

VYR_EXPORT int DB_sql_append_constraint(VYRWCHAR* sql, const VYRWCHAR* condition) {
  vyr::common::db_sql_append_constraint(sql, condition);
  return 0;
}

}  // extern "C"
