// Small connection-level helpers of the light builds: one integer from a query, the
// connection id of the shared-state manager and the caches' handles.
#include <algorithm>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/common/codepage.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/light_instance.h"
#include "vyr/odbc/cli_cursor.h"

#define LIGHT_FAMILY "dbmisc_io"

namespace vyr::light {

int db_fetch_int(DB_INSTANCE* inst, const VYRWCHAR* sql, int32_t* value) {
  vyr_xerr_clear(&inst->common.xerr);
  const vyr::common::CursorParam column[] = {{DB_CT_INTEGER, 0}};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, nullptr, sql);
  if (rc == 0) rc = cursor.readColumnsAs(column);
  if (rc == 0) rc = cursor.execute();
  if (rc == 0) rc = cursor.getInt(1, nullptr, value);
  cursor.close();
  return LIGHT_EXIT(inst, rc);
}

int32_t db_get_current_vyr_id(DB_INSTANCE* inst) {
  if (!inst) return 0;
  return LIGHT_EXIT(inst, inst->vyr_id);
}

void db_set_vyr_id(DB_INSTANCE* inst, int32_t id) {
  if (!inst) return;
  inst->vyr_id = id;
  LIGHT_EXIT_VOID(inst);
}

void db_instance_xerr_clear(DB_INSTANCE* inst) {
  if (inst) vyr_xerr_clear(&inst->common.xerr);
}

void db_get_string_pool_handle(DB_INSTANCE* inst, DB_STRING_POOL** pool) {
  if (pool) *pool = inst ? inst->common.string_pool : nullptr;
}

void db_get_layer_cache_handle(DB_INSTANCE* inst, LAYER_CACHE** cache) {
  if (cache) *cache = inst ? inst->common.layer_cache : nullptr;
}

}  // namespace vyr::light

#undef LIGHT_FAMILY  // the trace family of this file only
