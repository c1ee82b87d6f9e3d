// A multiversioned table's view created with its three triggers; a failed view or
// trigger leaves no view behind. The view's name (upper-cased, or the table's edit-view
// name) is written back to the registration and to TABLE_REGISTRY, whose stamp moves.
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "registry/db2_mv_texts.h"
#include "registry/db2_side_tables.h"
#include "tables/db2_table_describe.h"
#include "transactions/db2_transactions.h"
#include "versioning/db2_archive_view.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/common/shared_state_stamps.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// The commit kind of a statement that commits its connection after success.
constexpr int kViewCommitted = 3, kTransferCommitted = 1;

// The view and the triggers made so far dropped again, the failure's extended error kept.
void drop_made(DB_INSTANCE* inst, const DB_REGINFO& reg, int triggers) {
  const DB_XERR kept = inst->common.xerr;
  const Text owner = vyr::core::wstr(reg.owner);
  (void)db_execute_ddlsql(inst, u"DROP VIEW " + owner + u"." + vyr::core::wstr(reg.imv_view_name), false,
                          kViewCommitted);
  for (int kind = 0; kind < triggers; ++kind) {
    Text trigger;
    if (db_make_mv_trigger_name(reg.registration_id, kind, &trigger))
      (void)db_execute_ddlsql(inst, u"DROP TRIGGER " + owner + u"." + trigger, false, kViewCommitted);
  }
  inst->common.xerr = kept;
}

// The view and its triggers handed to the table's owner when the admin user made them.
int transfer_to_owner(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  const Text owner = vyr::core::wstr(reg.owner), view = vyr::core::wstr(reg.imv_view_name);
  if (db_compare_names(inst->current_user, kAdminSchema) != 0 || db_compare_names(reg.owner, kAdminSchema) == 0)
    return 0;
  const Text to = u" TO USER " + owner + u" PRESERVE PRIVILEGES";
  if (int rc = S_execute_dmlsql(inst, u"TRANSFER OWNERSHIP OF VIEW " + owner + u"." + view + to, kTransferCommitted,
                                u"Unable to transfer ownership of view " + view + u" to user " + owner))
    return rc;
  for (int kind : {0, 1, 2}) {
    Text trigger;
    if (!db_make_mv_trigger_name(reg.registration_id, kind, &trigger)) return QO_INVALID_PARAM_VALUE;
    if (int rc = S_execute_dmlsql(inst, u"TRANSFER OWNERSHIP OF TRIGGER " + owner + u"." + trigger + to,
                                  kTransferCommitted,
                                  u"Unable to transfer ownership of trigger " + owner + u"." + trigger + u" to user " +
                                      owner))
      return rc;
  }
  return 0;
}

}  // namespace

}  // namespace vyr::db2

extern "C" {

int DB_registered_table_create_imv_view(DB_INSTANCE* inst, DB_REGINFO* registration) {
  using namespace vyr::db2;
  if (!inst || !registration) return QO_INVALID_POINTER;
  try {
    // An archived table is edited through its archive view: one unit of work, ended here
    // unless the client's transaction holds it.
    if (!(registration->object_flags & DB_REG_MULTIVERSION)) {
      if (!(registration->object_flags & DB_REG_ARCHIVING)) return QO_TABLE_NOT_VERSIONED;
      return db_archive_view_remake(inst, registration);
    }
    DB_REGINFO copy = *registration;
    const Text owner = vyr::core::wstr(copy.owner), table = vyr::core::wstr(copy.table_name);
    const Text database = vyr::core::wstr(copy.database_name[0] ? copy.database_name : inst->database);
    Db2Described adds;
    if (int rc = db_table_describe_from_dbms(
            inst, db_make_adds_table_name(inst, copy.registration_id, database, owner).c_str(), &copy, &adds))
      return rc;
    Text view = copy.imv_view_name[0] ? vyr::core::wstr(copy.imv_view_name) : db_make_edit_view_name(table);
    for (char16_t& c : view) c = vyr::core::ascii_upper(c);
    if (view.size() >= DB_REGINFO_TABLE_LEN) return QO_INVALID_NAME;
    vyr::core::wcopy(copy.imv_view_name, DB_REGINFO_TABLE_LEN, view.c_str());
    const int16_t count = int16_t(adds.defs.size());
    Text sql;
    if (int rc = db_mv_view_create_sql(inst, copy, adds.defs.data(), count, &sql)) return rc;
    if (int rc = db_execute_ddlsql(inst, sql, true, kViewCommitted)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to create IMV view %U for table %U.%U", view.c_str(),
                       owner.c_str(), table.c_str());
      return rc;
    }
    static const char* const kWhat[] = {"INSERT", "DELETE", "UPDATE"};
    for (int kind = 0; kind < 3; ++kind) {
      int rc = db_mv_trigger_create_sql(inst, copy, adds.defs.data(), count, kind, &sql);
      if (rc == 0 && (rc = db_execute_ddlsql(inst, sql, true, kViewCommitted)) != 0)
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to create IMV %s trigger on view %U ", kWhat[kind],
                         view.c_str());
      if (rc != 0) {
        drop_made(inst, copy, kind);
        return rc;
      }
    }
    // The registry row with the view's name, and its change stamp; each result counts.
    if (int rc = DB_sp_registry_def_update(inst, &copy)) return rc;
    int64_t now = 0;
    if (int rc = DB_dbms_current_time(inst, &now)) return rc;
    if (int rc = vyr::common::backend().shared_state_store().table_touch(inst, SM_STAMP_REGISTRY, &now)) return rc;
    *registration = copy;
    // The view takes the grants the server gives it; without the server's hook only the
    // owner edits through it.
    const DB_INSTANCE_HOOKS& h = inst->common.hooks;
    if (h.copy_grants_hook)
      if (int rc = h.copy_grants_hook(h.server_context, &copy)) return rc;
    return transfer_to_owner(inst, copy);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
