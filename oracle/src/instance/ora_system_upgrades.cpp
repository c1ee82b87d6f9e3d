// The upgrades of an older instance's system tables: the columns a spatial-references
// table lacks, the old constraints of MVTABLES_MODIFIED, an index-organised
// STATE_LINEAGES made a heap table, and the change-counting triggers of the kwexstore
// item tables. The tables that need no change on Oracle answer 0.
#include <cstdio>
#include <string>

#include "catalog/ora_table_stats.h"
#include "instance/ora_install.h"
#include "statement/ora_catalog_describe.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_sql_resources.h"
#include "statement/ora_vya.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

std::u16string upgrade_clause(const DB_SYSTAB_STORAGE_CONFIG* st, int slot, const char16_t* fixed) {
  if (st && st->state >= DB_SYSTAB_STORAGE_FILLED && st->text[slot][0]) return st->text[slot];
  return fixed;
}

}  // namespace

// The change-counting triggers of the admin schema's item tables; a table that is not
// there gets none.
int32_t db_kwx_items_triggers_create(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const struct {
    const char16_t* table;
    const char* trigger;
  } tables[] = {{u"KWX_ITEMS", "KWX_ITEMS_TAB_TR"}, {u"KWX_ITEMRELATIONSHIPS", "KWX_ITEMS_REL_TR"}};
  for (const auto& t : tables) {
    int32_t is_view = 0;
    uint32_t id = 0;
    const int32_t there = db_table_object_exists(inst, inst->admin_schema.c_str(), t.table, &is_view, &id);
    if (there == QO_TABLE_NOEXIST) continue;
    if (there != 0) return there;
    const std::u16string sql = db_sql_object_text(inst, t.trigger);
    if (const int32_t rc = db_execute_immediate(inst, sql.c_str(), 1, kExecCommit)) return rc;
  }
  return 0;
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

// The columns the exists test found missing, added in one statement; its failure shows
// later, where the columns are used.
int DB_instance_spatial_ref_table_upgrade(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  std::u16string sql = u"ALTER TABLE " + inst->admin_schema + u".spatial_references ADD (";
  if (inst->sref_upgrade_flags & 2) sql += u" description VARCHAR2(64) NULL,";
  if (inst->sref_upgrade_flags & 4) sql += u" object_flags INTEGER DEFAULT 0 NOT NULL,";
  if (inst->sref_upgrade_flags & 8)
    sql += u" xycluster_tol FLOAT(64) NULL, zcluster_tol FLOAT(64) NULL, mcluster_tol FLOAT(64) NULL,";
  if (sql.back() == u',') {
    sql.back() = u')';
    // A failure is answered and the flags kept, so that a later upgrade adds the columns;
    // ORA-1430 says another run added them.
    const int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
    if (ora != 0 && ora != 1430) return ora > 0 ? db_map_dbms_error(inst, ora) : ora;
    vyr_xerr_clear(&inst->common.xerr);
  }
  inst->sref_upgrade_flags = 0;
  return 0;
}

// The two foreign keys of older releases; the second only after the first went.
int DB_instance_modified_table_upgrade(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const DB_XERR kept = inst->common.xerr;
  const std::u16string table = inst->admin_schema + u".mvtables_modified";
  if (db_execute_immediate(inst, (u"ALTER TABLE " + table + u" DROP CONSTRAINT mvtables_modified_fk1").c_str(), 0,
                           kExecEndsTransaction) == 0)
    db_execute_immediate(inst, (u"ALTER TABLE " + table + u" DROP CONSTRAINT mvtables_modified_fk2").c_str(), 0,
                         kExecEndsTransaction);
  inst->common.xerr = kept;
  return 0;
}

// An index-organised STATE_LINEAGES copied into a heap table. The old table stays when
// the copy or its drop fails; after the drop the copy is the only one of the rows and is
// never dropped: a failed rename is reported with the copy kept under its own name.
int DB_instance_lineages_convert_iot_table(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string& a = inst->admin_schema;
  {
    OraCursor c;
    int rc = c.prepare(inst, nullptr,
                       u"SELECT count(*) FROM all_tables WHERE owner = :owner AND table_name = 'STATE_LINEAGES' AND "
                       u"iot_type = 'IOT'");
    if (rc == 0) rc = c.setWString(1, 0, a.c_str());
    if (rc == 0) rc = c.execute();
    int64_t count = 0;
    int ind = 0;
    if (rc == 0) rc = c.getInt64(1, &ind, &count);
    if (rc != 0) {
      if (inst->common.xerr.code == 0) inst->common.xerr.code = QO_DB_IO_ERROR;
      return QO_DB_IO_ERROR;
    }
    if (count == 0) return 0;
  }
  auto log = [&](const char* text, int32_t code) { MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, text, code); };
  auto run = [&](const std::u16string& sql) { return db_execute_immediate(inst, sql.c_str(), 0, kExecDefault); };
  const std::u16string lineages = a + u".state_lineages", copy = a + u".state_lineages__temp";
  int32_t rc = run(u"CREATE TABLE " + copy + u"  (lineage_name,lineage_id)  " +
                   upgrade_clause(st, DB_SYSTAB_STATE_LINEAGES_TABLE,
                          u"PCTFREE 5 INITRANS 4 STORAGE (FREELISTS 4 INITIAL 7M NEXT 1M MINEXTENTS 1 MAXEXTENTS 200)") +
                   u"  AS SELECT lineage_name,lineage_id FROM " + lineages + u" ORDER BY lineage_name,lineage_id");
  if (rc != 0) {
    log("DB_instance_lineages_convert_iot_table - Error creating temporary state_lineages table (%d)\n", rc);
    return 0;
  }
  if ((rc = run(u"DROP TABLE " + lineages)) != 0) {
    log("DB_instance_lineages_convert_iot_table - Error dropping old IOT state_lineages table (%d)\n", rc);
    run(u"DROP TABLE " + copy);
    return 0;
  }
  if ((rc = run(u"ALTER TABLE " + copy + u" RENAME TO state_lineages")) != 0) {
    log("DB_instance_lineages_convert_iot_table - Error renaming new state_lineages table (%d)\n", rc);
    return rc;
  }
  if ((rc = run(u"ALTER TABLE " + lineages + u" ADD CONSTRAINT lineages_pk PRIMARY KEY (lineage_name,lineage_id)")) !=
      0) {
    log("DB_instance_lineages_convert_iot_table - Error adding primary key to state_lineages table (%d)\n", rc);
    return rc;
  }
  if ((rc = run(u"CREATE INDEX " + a + u".lineage_id_idx2  ON " + lineages + u"(lineage_id) " +
                upgrade_clause(st, DB_SYSTAB_STATE_LINEAGES_INDEX,
                       u"PCTFREE 10 INITRANS 4 STORAGE (FREELISTS 4 INITIAL 5M NEXT 1M MINEXTENTS 1 MAXEXTENTS 200)"))) !=
      0) {
    log("DB_instance_lineages_convert_iot_table - Error creating lineage_id index(2) (%d)\n", rc);
    return rc;
  }
  if ((rc = db_execute_immediate(inst, (u"GRANT SELECT ON " + lineages + u" TO PUBLIC").c_str(), 1,
                                 kExecEndsTransaction)) != 0) {
    log("DB_instance_lineages_convert_iot_table - Error granting select to public (%d)\n", rc);
    return rc;
  }
  if ((rc = db_table_gather_stats(inst, a, u"STATE_LINEAGES")) != 0) {
    std::fprintf(stderr, "Warning: Unable to update statistics for STATE_LINEAGES table.\n");
    return rc;
  }
  return 0;
}

// Nothing to change in these on Oracle.
int DB_instance_rascol_constraint_upgrade(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  return inst ? 0 : QO_INVALID_POINTER;
}
int DB_instance_column_registry_table_upgrade(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  return inst ? 0 : QO_INVALID_POINTER;
}

// The item tables' change-counting triggers came with release 103004.
int DB_kwx_tab_schema_upgrade(DB_INSTANCE* inst, const RELEASE_RECORD* release) {
  if (!inst || !release) return QO_INVALID_POINTER;
  if (release->release > 103003) return 0;
  return db_kwx_items_triggers_create(inst);
}

}  // extern "C"
