// The data model's item tables keep a change counter per table: three triggers on each
// call vyr_updt_lmod with the table's name, leaving out the item types whose changes do
// not move the counter. The upgrade makes them again (each dropped first, a missing one
// no failure), every statement committed as DDL; a schema without the data model has no
// item tables and gets none.
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_probes.h"
#include "catalog/ifx_system_ddl.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

constexpr int32_t kLastReleaseWithoutTriggers = 103003;

struct ItemTable {
  const char16_t* table;
  const char16_t* prefix;
  const char16_t* condition;
};

constexpr ItemTable kItemTables[] = {
    {u"KWX_ITEMS", u"KWX_ITEMS_TAB_TR",
     u"WHEN (r.TYPE NOT IN ('{4ED4A58E-621F-4043-95ED-850FBA45FCBC}',  '{D98421EB-D582-4713-9484-43304D0810F6}',  "
     u"'{DC64B6E4-DC0F-43BD-B4F5-F22385DCF055}',  '{5B966567-FB87-4DDE-938B-B4B37423539D}',  "
     u"'{D86502F9-9758-45C6-9D23-6DD1A0107B47}')) "},
    {u"KWX_ITEMRELATIONSHIPS", u"KWX_ITEMS_REL_TR",
     u"WHEN (r.TYPE NOT IN ('{8DB31AF1-DF7C-4632-AA10-3CC44B0C6914}',  '{CC28387C-441F-4D7C-A802-41A160317FE0}',  "
     u"'{79CC71C8-B7D9-4141-9014-B6373E236ABB}',  '{D022DE33-45BD-424C-88BF-5B1B6B957BD3}')) "},
};

struct TriggerKind {
  const char16_t* suffix;
  const char16_t* event;
  const char16_t* referencing;
};

constexpr TriggerKind kKinds[] = {
    {u"_UPD", u"UPDATE", u"NEW"}, {u"_INS", u"INSERT", u"NEW"}, {u"_DEL", u"DELETE", u"OLD"}};

// Triggers, tables and the routine are named in the engine's schema: none of them
// depends on who runs the upgrade.
std::u16string in_schema(const DB_INSTANCE* inst, const std::u16string& name) {
  return db_make_vyr_object_name(inst, name, false);
}

int recreate(DB_INSTANCE* inst, const ItemTable& t) {
  const std::u16string table = in_schema(inst, t.table);
  if (db_check_table_columns(inst, u"*", table) != 0) return 0;
  const std::u16string counter = in_schema(inst, u"vyr_updt_lmod");
  for (const TriggerKind& k : kKinds) {
    const std::u16string trigger = in_schema(inst, std::u16string(t.prefix) + k.suffix);
    int rc = db_execute_ddlsql(inst, u"DROP TRIGGER " + trigger + u" ", kRecord, kCommitDdl);
    if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
    rc = db_execute_ddlsql(inst,
                           u"CREATE TRIGGER " + trigger + u" " + k.event + u" ON " + table + u" REFERENCING " +
                               k.referencing + u" AS r FOR EACH ROW " + t.condition + u"(EXECUTE PROCEDURE " + counter +
                               u" ('" + t.table + u"'));",
                           kRecord, kCommitDdl);
    if (rc != 0) return rc;
  }
  return 0;
}

}  // namespace

}  // namespace vyr::informix

// A kwexstore recorded at 103003 or lower gets the triggers; a later one has them.
extern "C" int DB_kwx_tab_schema_upgrade(DB_INSTANCE* inst, const RELEASE_RECORD* rel) {
  if (!inst || !rel) return QO_INVALID_POINTER;
  if (rel->release > vyr::informix::kLastReleaseWithoutTriggers) return 0;
  for (const vyr::informix::ItemTable& t : vyr::informix::kItemTables)
    if (int rc = vyr::informix::recreate(inst, t)) return rc;
  return 0;
}
