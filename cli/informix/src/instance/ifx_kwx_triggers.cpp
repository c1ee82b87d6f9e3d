// The data model's item tables keep a change counter per table: their three triggers
// call vyr_updt_lmod with the table's name. The upgrade makes them again (each dropped
// first, a missing one no failure), every statement committed as DDL.
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_probes.h"
#include "catalog/ifx_system_ddl.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "vyr/backend_api.h"
#include "vyr/cli/instance/kwx_item_triggers.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

constexpr int32_t kLastReleaseWithoutTriggers = 103003;

// Triggers, tables and the routine are named in the engine's schema: none of them
// depends on who runs the upgrade.
std::u16string in_schema(const DB_INSTANCE* inst, std::u16string_view name) {
  return db_make_vyr_object_name(inst, name, false);
}

const vyr::cli::KwxTriggerPolicy kKwxTriggers{
    {u"_UPD", u"_INS", u"_DEL"},
    [](DB_INSTANCE* inst, const vyr::cli::KwxItemTable& t) {
      return db_check_table_columns(inst, u"*", in_schema(inst, t.table));
    },
    [](DB_INSTANCE* inst, const vyr::cli::KwxItemTable& t, const std::u16string& name,
       const vyr::cli::KwxTriggerEvent& e) {
      const std::u16string trigger = in_schema(inst, name);
      int rc = db_execute_ddlsql(inst, u"DROP TRIGGER " + trigger + u" ", kRecord, kCommitDdl);
      if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
      return db_execute_ddlsql(inst,
                               u"CREATE TRIGGER " + trigger + u" " + std::u16string(e.event) + u" ON " +
                                   in_schema(inst, t.table) + u" REFERENCING " + std::u16string(e.referencing) +
                                   u" AS r FOR EACH ROW WHEN (r.TYPE NOT IN (" +
                                   vyr::cli::db_kwx_item_types(t, u",  ") + u")) (EXECUTE PROCEDURE " +
                                   in_schema(inst, u"vyr_updt_lmod") + u" ('" + std::u16string(t.table) + u"'));",
                               kRecord, kCommitDdl);
    }};

}  // namespace

}  // namespace vyr::informix

// A kwexstore recorded at 103003 or lower gets the triggers; a later one has them.
extern "C" int DB_kwx_tab_schema_upgrade(DB_INSTANCE* inst, const RELEASE_RECORD* rel) {
  if (!inst || !rel) return QO_INVALID_POINTER;
  if (rel->release > vyr::informix::kLastReleaseWithoutTriggers) return 0;
  return vyr::cli::db_kwx_item_triggers_make(vyr::informix::kKwxTriggers, inst);
}
