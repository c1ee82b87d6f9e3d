// The data model's item tables keep a change count per table: three triggers on each,
// made again by the upgrade (each dropped first when the catalogue has it) in one unit of
// work of their own.
#include <string>

#include "catalog/db2_names.h"
#include "catalog/db2_probes.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "instance/db2_routines.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend_api.h"
#include "vyr/common/sql_resources.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

struct ItemTable {
  const char16_t* table;
  const char16_t* prefix;
  // The item types whose changes the count leaves out.
  const char16_t* types;
};

constexpr ItemTable kItemTables[] = {
    {u"KWX_ITEMS", u"KWX_ITEMS_TAB_TR",
     u"'{4ED4A58E-621F-4043-95ED-850FBA45FCBC}', '{D98421EB-D582-4713-9484-43304D0810F6}', "
     u"'{DC64B6E4-DC0F-43BD-B4F5-F22385DCF055}', '{5B966567-FB87-4DDE-938B-B4B37423539D}', "
     u"'{D86502F9-9758-45C6-9D23-6DD1A0107B47}'"},
    {u"KWX_ITEMRELATIONSHIPS", u"KWX_ITEMS_REL_TR",
     u"'{8DB31AF1-DF7C-4632-AA10-3CC44B0C6914}', '{CC28387C-441F-4D7C-A802-41A160317FE0}', "
     u"'{79CC71C8-B7D9-4141-9014-B6373E236ABB}', '{D022DE33-45BD-424C-88BF-5B1B6B957BD3}'"},
};

struct TriggerKind {
  const char16_t* suffix;
  const char16_t* event;
  const char16_t* referencing;
};

constexpr TriggerKind kKinds[] = {
    {u"_U", u"UPDATE", u"NEW"}, {u"_I", u"INSERT", u"NEW"}, {u"_D", u"DELETE", u"OLD"}};

int run(DB_INSTANCE* inst, const std::u16string& sql) {
  const int rc = db_execute_ddlsql(inst, sql, true, kDb2KeepOpen);
  return rc == kDb2NoRow ? 0 : rc;
}

int recreate(DB_INSTANCE* inst) {
  const std::u16string resource = db_routine_text("kwx_items_trigger");
  if (resource.empty()) return QO_INVALID_PARAM_VALUE;
  for (const ItemTable& t : kItemTables) {
    const std::u16string table = std::u16string(kAdminSchema) + u"." + t.table;
    // A schema without the data model has no item tables.
    if (db_table_check_columns(inst, u"*", vyr::core::wstr(inst->database) + u"." + table) != 0) continue;
    for (const TriggerKind& k : kKinds) {
      const std::u16string name = std::u16string(t.prefix) + k.suffix;
      int64_t count = 0;
      if (int rc = db_catalog_count(inst,
                                    u"SELECT COUNT(*) FROM SYSCAT.TRIGGERS WHERE TRIGSCHEMA = ? AND TRIGNAME = ?",
                                    {kAdminSchema, name}, &count))
        return rc;
      if (count > 0)
        if (int rc = run(inst, u"DROP TRIGGER " + db_make_vyr_object_name(name))) return rc;
      std::u16string text = resource;
      vyr::common::sql_resource_fill(&text, u"trigger", name);
      vyr::common::sql_resource_fill(&text, u"event", k.event);
      vyr::common::sql_resource_fill(&text, u"referencing", k.referencing);
      vyr::common::sql_resource_fill(&text, u"table", t.table);
      vyr::common::sql_resource_fill(&text, u"types", t.types);
      if (int rc = run(inst, text)) return rc;
    }
  }
  return 0;
}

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
