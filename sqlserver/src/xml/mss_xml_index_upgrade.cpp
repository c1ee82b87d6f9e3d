// XML index tables of an older release take the string_tag column and its index; a
// table that already has the column is left as it is, so the upgrade can run again.
#include <cstdlib>
#include <string>
#include <vector>

#include "xml/mss_xml_index_upgrade.h"

#include "catalog/mss_dbms.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "catalog/mss_database_visit.h"
#include "schema/mss_table_ddl.h"
#include "schema/mss_table_describe.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

namespace mss = vyr::sqlserver;
using Text = std::u16string;

// The key under which db_keyword_text looks up the storage clause for the string_tag index.
constexpr int32_t kXmlIdxIndexString = 113;  // XML_IDX_INDEX_STRING
constexpr int32_t kStringTagLength = 256;

// One row of the registry join. All members are owned copies, so the list outlives the cursor that
// filled it.
struct IndexedXmlColumn {
  Text database, owner, keyword;
  int32_t column_id = 0;
};

// The login sa, a sysadmin, or db_owner of a single-database instance (the login, not
// the database user: sa works as dbo).
int may_upgrade_xml_indexes(DB_INSTANCE* inst) {
  // A name comparison of 0 means equal. This test needs no query, so sa passes even where the role
  // lookup would fail.
  if (mss::db_compare_names(inst, inst->login_name, u"sa") == 0) return 0;
  int32_t member = 0;
  // A failed query refuses the upgrade instead of guessing; member is trusted only after a return
  // of 0.
  if (mss::db_fetch_int(inst, u"SELECT IS_SRVROLEMEMBER('sysadmin')", &member) != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "User is not sa or sysadmin, and attempting to upgrade xml indexes.\n");
    return QO_NO_PERMISSIONS;
  }
  // IS_SRVROLEMEMBER gives 1 for a member, 0 for a non-member and NULL for an unknown role, so
  // only 1 grants the right.
  if (member == 1) return 0;
  // The db_owner role counts only when single_database is set, because otherwise the upgrade may
  // move through several databases and the role covers just one. A failed query here ends in the
  // refusal below.
  if (inst->single_database && mss::db_fetch_int(inst, u"SELECT IS_MEMBER('db_owner')", &member) == 0 && member == 1)
    return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                   "User is not sa or dbo or dbowner, and attempting to upgrade xml indexes.\n");
  return QO_NO_PERMISSIONS;
}

// Collects the whole list before any table is changed, so no cursor on the registry is open while
// the caller switches databases and alters tables. DISTINCT gives one entry for each combination
// of database, owner, keyword and column id.
int indexed_xml_columns(DB_INSTANCE* inst, std::vector<IndexedXmlColumn>* out) {
  vyr::odbc::CliCursor c;
  int rc = c.prepareAndExecuteDefault(
      inst, nullptr,
      u"SELECT DISTINCT r.database_name, r.owner, r.config_keyword, x.column_id    FROM " +
          mss::db_make_registration_table_name(inst) + u" r INNER JOIN " + mss::db_make_xmlcolumns_table_name(inst) +
          u" x ON r.registration_id = x.registration_id    WHERE x.index_id > 0");
  // The execute call already stands on the first row, so the loop reads before it fetches. An
  // empty result arrives as QO_NO_MORE_ROWS, skips the loop and becomes 0 below.
  for (; rc == 0; rc = c.fetch()) {
    VYRWCHAR database[MSS_NAME_LEN] = {}, owner[MSS_NAME_LEN] = {}, keyword[MSS_NAME_LEN] = {};
    IndexedXmlColumn x;
    int null = 0;
    if ((rc = c.getWString(1, &null, database, MSS_NAME_LEN)) != 0) return rc;
    if ((rc = c.getWString(2, &null, owner, MSS_NAME_LEN)) != 0) return rc;
    if ((rc = c.getWString(3, &null, keyword, MSS_NAME_LEN)) != 0) return rc;
    // The null flag is overwritten by each get, so it has to be tested right after the keyword is
    // read. An empty keyword later means that no storage clause is looked up.
    if (null == vyr::common::kCursorNull) keyword[0] = 0;
    if ((rc = c.getInt(4, &null, &x.column_id)) != 0) return rc;
    x.database = vyr::core::wstr(database);
    x.owner = vyr::core::wstr(owner);
    x.keyword = vyr::core::wstr(keyword);
    out->push_back(std::move(x));
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// Whether the table has the column; -37 for a table that is not there.
int has_string_tag(DB_INSTANCE* inst, const Text& table, bool* has) {
  *has = false;
  // Stays 0 when the catalogue knows no such table; that case is turned into QO_TABLE_NOEXIST so
  // the caller can tell it from a table that merely lacks the column.
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int rc = mss::db_table_describe_catalog(inst, table.c_str(), nullptr, &n, &defs);
  if (rc == 0 && n == 0) rc = QO_TABLE_NOEXIST;
  for (int16_t i = 0; rc == 0 && i < n; ++i)
    if (mss::db_compare_names(inst, defs[i].name, u"string_tag") == 0) *has = true;
  // The description array belongs to this function and is released on failure as well; free
  // accepts the null it holds when nothing was allocated.
  std::free(defs);
  return rc;
}

// Runs one DDL statement with a cursor of its own, closed on return. Statements without a result
// set may report QO_NO_MORE_ROWS, which counts as success here.
int run_on_own_connection(DB_INSTANCE* inst, const Text& sql) {
  vyr::odbc::CliCursor c;
  int rc = c.prepareAndExecute(inst, nullptr, sql, mss::kCursorDefault);
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// Brings one column's index table up to date in a fixed order: load the keyword, check the column,
// add it, then index it. The index names string_tag, so it cannot be made before the ALTER TABLE
// has run.
int upgrade_index_table(DB_INSTANCE* inst, const IndexedXmlColumn& x) {
  DB_DBTUNE_KEYWORD* keyword = nullptr;
  if (!x.keyword.empty())
    if (int rc = mss::db_load_keyword(inst, x.keyword.c_str(), true, &keyword)) return rc;
  // The name is built without x.database, so the caller must already have switched to that
  // database.
  const Text table = mss::db_make_xml_idx_table_name(x.column_id, nullptr, x.owner.c_str());
  bool has = false;
  int rc = has_string_tag(inst, table, &has);
  // Both cases leave nothing to do: a registered column whose table is absent must not stop the
  // upgrade of the others.
  if (rc == QO_TABLE_NOEXIST || (rc == 0 && has)) return 0;
  if (rc != 0) return rc;
  // Gives "ADD string_tag NVARCHAR (256) NULL". The column has to allow NULL because rows already
  // in the table have no value for it.
  const Text add = u"ALTER TABLE " + table + u" ADD string_tag NVARCHAR (" +
                   vyr::core::widen(std::to_string(kStringTagLength)) + u") NULL";
  rc = run_on_own_connection(inst, add);
  if (rc != 0 && rc != QO_INDEX_NOEXIST) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "FAILED to add string_tag column on table %U.\n SQL:%U\n",
                     table.c_str(), add.c_str());
    return rc;
  }
  // Column id 7 gives the index name xmlix7_st.
  Text index = u"CREATE INDEX xmlix" + vyr::core::widen(std::to_string(x.column_id)) + u"_st ON " + table +
               u" (string_tag) ";
  // A null keyword means the registration named none, so the index takes the database's default
  // storage.
  if (keyword) {
    const Text storage = mss::db_keyword_text(keyword, kXmlIdxIndexString);
    if (!storage.empty()) index += u" " + storage;
  }
  if ((rc = run_on_own_connection(inst, index)) != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "FAILED to create string_tag index on table %U.\nSQL:%U\n",
                     table.c_str(), index.c_str());
  return rc;
}

}  // namespace

namespace vyr::sqlserver {

// Upgrades the tables one at a time and stops at the first failure. Rights are checked before
// anything is read or changed, and the starting database is noted before the first switch.
int db_update_xml_index_tables(DB_INSTANCE* inst) {
  if (int rc = may_upgrade_xml_indexes(inst)) return rc;
  std::vector<IndexedXmlColumn> columns;
  if (int rc = indexed_xml_columns(inst, &columns)) return rc;
  const Text started = db_current_database_name(inst);
  int rc = 0;
  for (const IndexedXmlColumn& x : columns) {
    // Read again for each column because an earlier turn may have switched databases; entries in
    // the same database then cause no further switch.
    VYRWCHAR now[MSS_NAME_LEN] = {};
    DB_database_get_current(inst, now);
    if (!x.database.empty() && db_compare_names(inst, x.database.c_str(), now) != 0 &&
        (rc = DB_database_use(inst, x.database.c_str())) != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "FAILED to switch to database %U during xml index upgrade.          Check vyr_table_registry "
                       "for invalid databases.\n",
                       x.database.c_str());
      // Leaves the loop instead of returning, so that the switch back to the starting database
      // below still runs.
      break;
    }
    if ((rc = upgrade_index_table(inst, x)) != 0) break;
  }
  VYRWCHAR now[MSS_NAME_LEN] = {};
  DB_database_get_current(inst, now);
  if (!started.empty() && db_compare_names(inst, started.c_str(), now) != 0) {
    const int back = DB_database_use(inst, started.c_str());
    // A failure to switch back is reported only when the upgrade itself succeeded; otherwise the
    // first error is the one returned.
    if (rc == 0) rc = back;
  }
  return rc;
}

}  // namespace vyr::sqlserver
