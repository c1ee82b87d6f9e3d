// The multiversioned view of a registration dropped, then the three objects that served
// its edits (registry/db2_mv_edit_object.h), each statement committed on its own. DB2
// drops a view's INSTEAD OF triggers with the view (and z/OS makes no such view any more),
// so an object already gone is no failure; any other failure ends the run with its code.
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "registry/db2_mv_edit_object.h"
#include "tables/db2_views.h"
#include "transactions/db2_transactions.h"
#include "versioning/db2_archive_view.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// The commit kind of a statement that commits its connection after success.
constexpr int kDropCommitted = 3;

// A name part as it stands in the statement: as stored when already delimited or
// ordinary, delimited otherwise.
Text drop_name_part(const VYRWCHAR* part) {
  const Text p = vyr::core::wstr(part);
  if (!p.empty() && p.front() == u'"') return p;
  return db_identifier_needs_quotes(p) ? db_delimited_identifier(p) : p;
}

}  // namespace

}  // namespace vyr::db2

extern "C" {

int DB_registered_table_delete_imv_view(DB_INSTANCE* inst, DB_REGINFO* reg) {
  using namespace vyr::db2;
  if (!inst || !reg) return QO_INVALID_POINTER;
  const Text owner = drop_name_part(reg->owner);
  if (!(reg->object_flags & DB_REG_MULTIVERSION)) {
    if (!(reg->object_flags & DB_REG_ARCHIVING)) return QO_TABLE_NOT_VERSIONED;
    bool is_view = false;
    const Text view = db_make_edit_view_name(vyr::core::wstr(reg->table_name));
    if (db_table_is_view(inst, view, vyr::core::wstr(reg->owner), &is_view) != 0 || !is_view) return QO_VIEW_NOEXIST;
    // The archive view goes with its triggers: one unit of work, ended here unless the
    // client's transaction holds it.
    DB_REGINFO named = *reg;
    if (!named.imv_view_name[0]) vyr::core::wcopy(named.imv_view_name, DB_REGINFO_TABLE_LEN, view.c_str());
    const int rc = db_archive_drop_view(inst, named);
    return db_trans_in_user_trans(inst) ? rc : db_ddl_unit_end(inst, rc);
  }
  const Text view = drop_name_part(reg->imv_view_name);
  if (owner.empty() || view.empty()) return QO_INVALID_NAME;
  if (int rc = db_execute_ddlsql(inst, u"DROP VIEW " + owner + u"." + view, true, kDropCommitted)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to drop IMV view %U on table %U.%U\n", view.c_str(),
                     owner.c_str(), reg->table_name);
    return rc;
  }
  // Insert, update, delete: the kinds of the edit objects' names.
  const struct {
    int kind;
    const char* what;
  } edits[] = {{0, "INSERT"}, {2, "UPDATE"}, {1, "DELETE"}};
  for (const auto& e : edits) {
    Text trigger;
    if (!db_make_mv_trigger_name(reg->registration_id, e.kind, &trigger)) return QO_INVALID_PARAM_VALUE;
    const int rc =
        db_execute_ddlsql(inst, kMvEditObjectDrop + owner + u"." + trigger + kMvEditObjectSuffix, true, kDropCommitted);
    if (rc == QO_TABLE_NOEXIST) continue;
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to drop INSTEAD OF %s %s %U.%U\n", e.what,
                       kMvEditObjectKind, owner.c_str(), trigger.c_str());
      return rc;
    }
  }
  return 0;
}

}  // extern "C"
