/*
 * Asks the hosting server, through a hook on the instance, for a table's registration; the record
 * is emptied first, so a missing hook leaves no old data in it.
 */
#include "registry/db2_registration_lookup.h"

#include "connection/db2_instance.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"

namespace vyr::db2 {

int db_registration_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* out) {
  if (!inst || !table || !out) return QO_INVALID_POINTER;
  *out = DB_REGINFO{};
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
  return h.registration_by_name_hook(h.server_context, table, out);
}

}  // namespace vyr::db2
