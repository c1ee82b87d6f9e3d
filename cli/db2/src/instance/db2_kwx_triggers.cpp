// The data model's item tables keep a change count per table: three triggers on each,
// made again by the upgrade (each dropped first when the catalogue has it) in one unit of
// work of their own.
#include <string>

#include "catalog/db2_names.h"
#include "catalog/db2_probes.h"
#include "catalog/db2_table_catalogue.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "instance/db2_kwx_trigger_text.h"
#include "instance/db2_routines.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend_api.h"
#include "vyr/cli/instance/kwx_item_triggers.h"
#include "vyr/common/sql_resources.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

int run(DB_INSTANCE* inst, const std::u16string& sql) {
  const int rc = db_execute_ddlsql(inst, sql, true, kDb2KeepOpen);
  return rc == kDb2NoRow ? 0 : rc;
}

const vyr::cli::KwxTriggerPolicy kKwxTriggers{
    {u"_U", u"_I", u"_D"},
    // A schema without the data model has no item tables.
    [](DB_INSTANCE* inst, const vyr::cli::KwxItemTable& t) {
      return db_table_check_columns(inst, u"*",
                                    vyr::core::wstr(inst->database) + u"." + kAdminSchema + u"." + std::u16string(t.table));
    },
    [](DB_INSTANCE* inst, const vyr::cli::KwxItemTable& t, const std::u16string& name,
       const vyr::cli::KwxTriggerEvent& e) {
      std::u16string text;
      if (int rc = db_kwx_trigger_text(t, name, e, &text)) return rc;
      int64_t count = 0;
      if (int rc = db_catalog_count(inst, kTriggerCountQuery, {kAdminSchema, name}, &count))
        return rc;
      if (count > 0)
        if (int rc = run(inst, u"DROP TRIGGER " + db_make_vyr_object_name(name))) return rc;
      return run(inst, text);
    }};

int recreate(DB_INSTANCE* inst) { return vyr::cli::db_kwx_item_triggers_make(kKwxTriggers, inst); }

}  // namespace

int db_kwx_items_triggers_recreate(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  const int rc = recreate(inst);
  if (rc == 0) return db_commit_ddlsql(inst);
  const DB_XERR kept = inst->common.xerr;
  (void)db_rollback_ddlsql(inst);
  inst->common.xerr = kept;
  return rc;
}

}  // namespace vyr::db2

extern "C" int DB_kwx_tab_schema_upgrade(DB_INSTANCE* inst, const RELEASE_RECORD*) {
  return vyr::db2::db_kwx_items_triggers_recreate(inst);
}
