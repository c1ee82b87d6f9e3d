// The upgrade of registered tables: the indexes the master keeps in every kwexstore, the
// global-id indexes of versioned tables, the XML index tables; a pending spatial-reference
// repair runs whatever they gave. Names read from the registry reach the DDL quoted and
// the look-ups bound.
#include <string>
#include <vector>

#include "catalog/ora_names.h"
#include "instance/ora_install.h"
#include "statement/ora_cursor.h"
#include "statement/ora_kept_indexes.h"
#include "statement/ora_vya.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/ora_xml_catalog.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
namespace {

constexpr int32_t kGlobalIdColumn = 256;

struct GlobalIdColumn {
  std::u16string owner, table, column, rowid_column;
  int32_t registration_id = 0, object_flags = 0;
};

// The Oracle code (positive) of the cursor's failure, kept as the instance's code.
int oracle_failure(DB_INSTANCE* inst, const OraCursor& c) {
  const int ora = c.lastError().native > 0 ? int(c.lastError().native) : QO_DB_IO_ERROR;
  inst->common.xerr.code = ora;
  return ora;
}

int global_id_columns(DB_INSTANCE* inst, std::vector<GlobalIdColumn>* out) {
  const std::u16string& a = inst->admin_schema;
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT a.owner,a.table_name,a.column_name,b.registration_id,b.object_flags,b.rowid_column FROM " +
                         a + u".column_registry a," + a +
                         u".table_registry b WHERE a.object_flags = :column_flags and a.owner = b.owner and "
                         u"a.table_name = b.table_name and b.table_name NOT LIKE 'KWX_%'");
  if (rc == 0) rc = c.setInt(1, 0, kGlobalIdColumn);
  for (rc = rc == 0 ? c.execute() : rc; rc == 0; rc = c.fetch()) {
    VYRWCHAR owner[33] = {}, table[161] = {}, column[33] = {}, rowid[33] = {};
    GlobalIdColumn g;
    int ind = 0;
    if ((rc = c.getWString(1, &ind, owner, 33)) != 0 || (rc = c.getWString(2, &ind, table, 161)) != 0 ||
        (rc = c.getWString(3, &ind, column, 33)) != 0 || (rc = c.getInt(4, &ind, &g.registration_id)) != 0 ||
        (rc = c.getInt(5, &ind, &g.object_flags)) != 0 || (rc = c.getWString(6, &ind, rowid, 33)) != 0)
      break;
    g.owner = owner, g.table = table, g.column = column, g.rowid_column = rowid;
    out->push_back(std::move(g));
  }
  return rc == QO_NO_MORE_ROWS ? 0 : oracle_failure(inst, c);
}

// 1 when the old index UUID_<id> is on the column, 0 when not, else the Oracle code
// (negative here).
int has_old_index(DB_INSTANCE* inst, const GlobalIdColumn& g, const std::u16string& index) {
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"select 1 from all_ind_columns where index_owner = :index_owner and table_name = :table_name and "
                     u"column_name = :column_name and index_name = :index_name");
  if (rc == 0) rc = c.setWString(1, 0, g.owner.c_str());
  if (rc == 0) rc = c.setWString(2, 0, g.table.c_str());
  if (rc == 0) rc = c.setWString(3, 0, g.column.c_str());
  if (rc == 0) rc = c.setWString(4, 0, index.c_str());
  if (rc == 0) rc = c.execute();
  if (rc == 0) return 1;
  if (rc == QO_NO_MORE_ROWS) return 0;
  return -oracle_failure(inst, c);
}

// Whatever these give, the upgrade goes on: an index that cannot be made is made the
// next time.
void run_unchecked(DB_INSTANCE* inst, const std::u16string& sql) {
  db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
}

void gather_stats(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table) {
  OraCursor c;
  if (c.prepare(inst, nullptr, u"BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;") == 0 &&
      c.setWString(1, 0, owner.c_str()) == 0 && c.setWString(2, 0, table.c_str()) == 0)
    c.execute();
}

// Versioned tables whose global-id column still has its old index get the id and row-id
// index, on the table and on its adds table.
int db_upgrade_globalid_index(DB_INSTANCE* inst) {
  std::vector<GlobalIdColumn> columns;
  if (int rc = global_id_columns(inst, &columns)) return rc;
  for (const GlobalIdColumn& g : columns) {
    if (!(g.object_flags & DB_REG_MULTIVERSION)) continue;
    const std::u16string id = vyr::core::widen(std::to_string(g.registration_id));
    const int has = has_old_index(inst, g, u"UUID_" + id);
    if (has < 0) return -has;
    if (has == 0) continue;
    const std::u16string owner = db_quote_identifier(g.owner), table = db_quote_identifier(g.table),
                         column = db_quote_identifier(g.column), rowid = db_quote_identifier(g.rowid_column);
    const std::u16string oid = owner + u".UUID_OID_" + id, adds = owner + u".A" + id;
    const std::u16string on_table = u" ON " + owner + u"." + table + u"(" + column + u"," + rowid + u")";
    if (db_execute_immediate(inst, (u"CREATE UNIQUE INDEX " + oid + on_table).c_str(), 0, kExecEndsTransaction) != 0) {
      run_unchecked(inst, u"DROP INDEX " + oid);
      run_unchecked(inst, u"CREATE INDEX " + oid + on_table);
    }
    run_unchecked(inst, u"CREATE INDEX " + owner + u".UUID_" + id + u"_A ON " + adds + u"(" + column + u")");
    run_unchecked(inst, u"CREATE INDEX " + oid + u"_A ON " + adds + u"(" + column + u"," + rowid + u")");
    gather_stats(inst, g.owner, g.table);
    gather_stats(inst, g.owner, u"A" + id);
  }
  return 0;
}

}  // namespace
}  // namespace vyr::ora

extern "C" {

using namespace vyr::ora;

int DB_registered_tables_upgrade(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  int rc = 0;
  try {
    rc = db_upgrade_registry_indexes(inst);
    if (rc == 0) rc = db_upgrade_versions_indexes(inst);
    if (rc == 0) rc = db_upgrade_globalid_index(inst);
    if (rc == 0) rc = db_update_xml_index_tables(inst);
  } catch (const std::bad_alloc&) {
    rc = QO_OUT_OF_MEMORY;
  }
  // Its outcome leaves the result as it is: the flag stays set for a later pass.
  if (inst->st_flags & kInstallSridRepair) db_registered_tables_srid_upgrade(inst);
  return rc;
}

}  // extern "C"
