/*
 * Gives registered versioned tables, and their adds tables, a two-column index on the global id
 * and the row id. One query on the registries collects the candidate columns first. The rows are
 * then handled one by one with the instance switched to the row's database, because sys.indexes
 * and object_id() answer for the current database. Index statements run one at a time on the
 * primary connection and commit when they succeed, so a failure in one table does not undo
 * another. The starting database is selected again at the end if a switch was made.
 */
#include "catalog/mss_upgrades.h"

#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_dbtune.h"
#include "catalog/mss_names.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/decimal_text.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

constexpr int32_t kGlobalIdColumnFlag = 256;
constexpr int32_t kVersionedFlag = 8;

// One registered global-id column. The flags are those of the table, not of the column, and
// rowid_column and keyword stay empty when the registry holds null.
struct GlobalIdRow {
  std::u16string database, owner, table, column, rowid_column, keyword;
  int32_t registration_id = 0;
  int32_t flags = 0;
};

int read_rows(DB_INSTANCE* inst, std::vector<GlobalIdRow>* rows) {
  // KWX_ tables are the engine's own; the underscore is escaped, so other tables whose
  // names begin with KWX are upgraded too.
  const std::u16string sql =
      u"SELECT a.database_name,a.owner,a.table_name,a.column_name,b.registration_id,b.object_flags,b.rowid_column,"
      u"b.config_keyword FROM " +
      db_make_systab_name(inst, u"VYR_column_registry") + u" a," + db_make_systab_name(inst, u"VYR_table_registry") +
      u" b WHERE a.object_flags = " + vyr::common::db_decimal(kGlobalIdColumnFlag) +
      u" and a.owner = b.owner and a.table_name = b.table_name and a.database_name = b.database_name and "
      u"b.table_name NOT LIKE 'KWX[_]%'";
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareAndExecuteRowset(inst, nullptr, sql, kCursorDefault, 100);
  // Executing already delivers the first row, so the body reads before the first fetch(). The rows
  // are gathered whole, and the cursor is gone before the upgrade switches databases and commits.
  for (; rc == 0; rc = cursor.fetch()) {
    GlobalIdRow row;
    VYRWCHAR text[161];
    int null = 0;
    std::u16string* texts[] = {&row.database, &row.owner, &row.table, &row.column};
    // Result columns count from 1, so i = 0 reads column 1. The texts share one buffer; the null
    // flag keeps an earlier column's text from being taken for a null one.
    for (int16_t i = 0; i < 4 && rc == 0; ++i) {
      rc = cursor.getWString(int16_t(i + 1), &null, text, 161);
      if (rc == 0 && !null) *texts[i] = vyr::core::wstr(text);
    }
    if (rc == 0) rc = cursor.getInt(5, &null, &row.registration_id);
    if (rc == 0) rc = cursor.getInt(6, &null, &row.flags);
    if (rc == 0 && (rc = cursor.getWString(7, &null, text, 161)) == 0 && !null) row.rowid_column = vyr::core::wstr(text);
    if (rc == 0 && (rc = cursor.getWString(8, &null, text, 161)) == 0 && !null) row.keyword = vyr::core::wstr(text);
    if (rc != 0) return rc;
    rows->push_back(std::move(row));
  }
  // Running out of rows is the normal end, also for an empty result.
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// One statement on a cursor of its own on the primary connection, committed.
int run_committed(DB_INSTANCE* inst, const std::u16string& sql, const std::u16string& tail) {
  const std::u16string text = tail.empty() ? sql : sql + u" " + tail;
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareAndExecute(inst, nullptr, text, kCursorPrimary);
  // QO_NO_MORE_ROWS counts as success here, so such a statement is committed too.
  if (rc == 0 || rc == QO_NO_MORE_ROWS) rc = db_trans_commit_or_restart(inst);
  return rc;
}

// The index texts are optional: without a keyword, or when it cannot be read, both stay empty and
// the indexes are created with no storage clause.
void upgrade_table(DB_INSTANCE* inst, const GlobalIdRow& r) {
  std::u16string b_text, a_text;
  if (!r.keyword.empty()) {
    DB_DBTUNE_KEYWORD* k = nullptr;
    if (vyr::common::db_dbtune_get_keyword(inst, r.flags, r.keyword.c_str(), &k) == 0 && k) {
      b_text = vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, kB_INDEX_USER));
      a_text = vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, kA_INDEX_USER));
    }
  }
  const std::u16string id = vyr::common::db_decimal(r.registration_id);
  const std::u16string table = r.owner + u"." + r.table;
  int32_t count = 0;
  // Counts how many of the two columns the index has. For registration 42, UUID_OID_42 on both
  // columns gives 2 and is left alone; 0 means no such index, 1 that it covers only one of them.
  int rc = db_fetch_int(inst,
                        u"select count(*) from sys.indexes i join sys.sysindexkeys k on i.object_id = k.id and "
                        u"i.index_id = k.indid join sys.syscolumns c on i.object_id = c.id and c.colid= k.colid where "
                        u"i.object_id = object_id('" +
                            table + u"') and i.name = 'UUID_OID_" + id + u"' and c.name in ('" + r.column + u"', '" +
                            r.rowid_column + u"')",
                        &count);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "db_upgrade_globalid_index - Exec error checking UUID_OID_%d(%d).\n", r.registration_id, rc);
    return;
  }
  if (count != 2) {
    std::u16string found;
    bool null = false;
    // The two-column index is only made for a table that has the index UUID_<id> on its global-id
    // column. QO_NO_MORE_ROWS means there is none, and the work goes on with the adds table.
    rc = db_query_text(inst, inst->primary,
                       u"select 1 from sys.indexes i join sys.sysindexkeys k on i.object_id = k.id and i.index_id = "
                       u"k.indid join sys.syscolumns c on i.object_id = c.id and c.colid= k.colid where i.object_id = "
                       u"object_id('" +
                           table + u"') and c.name = '" + r.column + u"' and i.name = 'UUID_" + id + u"'",
                       &found, &null);
    if (rc != 0 && rc != QO_NO_MORE_ROWS) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_upgrade_globalid_index - Exec error UUID_%d (%d).\n",
                       r.registration_id, rc);
      return;
    }
    if (rc == 0) {
      const std::u16string columns = u"(" + r.column + u"," + r.rowid_column + u")";
      rc = run_committed(inst, u"CREATE UNIQUE INDEX UUID_OID_" + id + u" ON " + table + columns, b_text);
      // The name is taken by an index that failed the count above, so it is dropped and made again
      // on both columns.
      if (rc == QO_INDEX_EXISTS) {
        // Failures here leave the table as it was for the next run.
        run_committed(inst, u"DROP INDEX UUID_OID_" + id + u" ON " + table, u"");
        run_committed(inst, u"CREATE INDEX UUID_OID_" + id + u" ON " + table + columns, b_text);
      }
    }
  }
  const std::u16string adds = r.owner + u".a" + id;
  // These results are not looked at: on a later run the adds table's indexes usually exist
  // already, and that must not stop the statistics updates.
  run_committed(inst, u"CREATE INDEX UUID_" + id + u"_a ON " + r.owner + u".A" + id + u"(" + r.column + u")", a_text);
  run_committed(inst, u"CREATE INDEX UUID_OID_" + id + u"_a ON " + adds + u"(" + r.column + u"," + r.rowid_column + u")",
                a_text);
  run_committed(inst, u"UPDATE STATISTICS " + table, u"");
  run_committed(inst, u"UPDATE STATISTICS " + adds, u"");
}

}  // namespace

int db_upgrade_globalid_index(DB_INSTANCE* inst) {
  std::vector<GlobalIdRow> rows;
  int rc = read_rows(inst, &rows);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_upgrade_globalid_index - execute error (%d).\n", rc);
    return rc;
  }
  const std::u16string started = vyr::core::wstr(inst->current_database);
  bool switched = false;
  for (const GlobalIdRow& r : rows) {
    // Rows of the same database in a row cause one switch only. A database that cannot be entered
    // has its rows skipped, not the whole run.
    if (db_compare_names(inst, r.database.c_str(), inst->current_database) != 0) {
      if (DB_database_use(inst, r.database.c_str()) != 0) continue;
      switched = true;
    }
    // Only versioned tables have adds tables.
    if (r.flags & kVersionedFlag) upgrade_table(inst, r);
  }
  if (switched) DB_database_use(inst, started.c_str());
  return 0;
}

}  // namespace vyr::sqlserver
