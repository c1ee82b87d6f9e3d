/*
 * Finds the versioned tables with a global-id column through a join of the column and table
 * registries, then handles them one by one. A catalogue query tells whether a column has its first
 * index, and only then are the companion indexes made and the statistics refreshed. A failed
 * registry read ends the run, while trouble with a single table leaves the rest to be handled.
 */
#include "tables/db2_globalid_index.h"

#include <string>
#include <vector>

#include "catalog/db2_index_catalogue.h"
#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// The column registry's flag of a global-id column.
constexpr int32_t kGlobalIdColumn = 256;

// One row of the registry join. The names stay as the registries hold them, because they are bound
// as values for the index check and delimited only for the DDL. The registration id forms the
// index names and the name of the adds table: 57 gives UUID_57 and A57.
struct GlobalIdColumn {
  Text owner, table, column, rowid_column;
  int64_t registration = 0;
  int64_t flags = 0;
};

Text decimal(int64_t n) { return vyr::core::widen(std::to_string(n)); }

// Whether the column has its index UUID_<id>; the names read from the registries are bound.
int has_uuid_index(DB_INSTANCE* inst, const GlobalIdColumn& c, bool* has) {
  *has = false;
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  const vyr::common::CursorParam params[] = {
      {DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}};
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst, kColumnIndexQuery, params, false);
  if (rc == 0) rc = calls.set_text(st, 1, c.owner);
  if (rc == 0) rc = calls.set_text(st, 2, c.table);
  if (rc == 0) rc = calls.set_text(st, 3, c.column);
  if (rc == 0) rc = calls.set_text(st, 4, u"UUID_" + decimal(c.registration));
  if (rc == 0) rc = st.execute();
  // No row is an answer and not a failure: *has stays false.
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  *has = true;
  return 0;
}

// For registration 57 this makes UUID_OID_57 on the table, over global id and row id, then
// UUID_57_A and UUID_OID_57_A on A57. The DDL codes are not passed on, so an index that cannot be
// made does not keep the next from being tried.
void make_indexes(DB_INSTANCE* inst, const GlobalIdColumn& c) {
  // The names come from the registries: each goes into the DDL as DB2 takes it.
  const Text owner = db_delimited_identifier(c.owner), table = db_delimited_identifier(c.table),
             column = db_delimited_identifier(c.column), rowid = db_delimited_identifier(c.rowid_column);
  if (owner.empty() || table.empty() || column.empty() || rowid.empty()) return;
  const Text id = decimal(c.registration);
  const Text pair = u"(" + column + u"," + rowid + u")";
  // A unique index fails if a pair of values repeats. On any failure the name is dropped first, so
  // that it is free for the plain index over the same columns.
  if (db_execute_ddlsql(inst, u"CREATE UNIQUE INDEX " + owner + u".UUID_OID_" + id + u" ON " + owner + u"." + table + pair,
                        false, 1) != 0) {
    (void)db_execute_ddlsql(inst, u"DROP INDEX " + owner + u".UUID_OID_" + id, false, 1);
    (void)db_execute_ddlsql(inst, u"CREATE INDEX " + owner + u".UUID_OID_" + id + u" ON " + owner + u"." + table + pair,
                            false, 1);
  }
  (void)db_execute_ddlsql(inst, u"CREATE INDEX " + owner + u".UUID_" + id + u"_A ON " + owner + u".A" + id + u"(" +
                                    column + u")",
                          false, 1);
  (void)db_execute_ddlsql(inst, u"CREATE INDEX " + owner + u".UUID_OID_" + id + u"_A ON " + owner + u".A" + id + pair,
                          false, 1);
  const Text qualified = owner + u"." + table;
  (void)DB_table_update_dbms_stats(inst, qualified.c_str(), nullptr, nullptr, 34);
}

}  // namespace

int db_upgrade_globalid_index(DB_INSTANCE* inst) {
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  // The escaped underscore stands for itself, so only names beginning with KWX_ are left out; KWXA
  // would stay in.
  const Text sql = u"SELECT a.owner,a.table_name,a.column_name,       b.registration_id,b.object_flags,b.rowid_column "
                   u"FROM " + db_make_system_table_name(inst, SystemTable::kColumnRegistry) + u" a," +
                   db_make_system_table_name(inst, SystemTable::kTableRegistry) + u" b WHERE a.object_flags = " +
                   decimal(kGlobalIdColumn) +
                   u" AND       a.owner = b.owner AND       a.table_name = b.table_name AND       "
                   u"UPPER(b.table_name) NOT LIKE 'KWX\\_%' ESCAPE '\\'";
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst, sql, {}, false);
  if (rc == 0) rc = st.execute();
  // The rows are read first: each index commits on the same connection.
  std::vector<GlobalIdColumn> columns;
  // The first row is read straight after execute, with no fetch before it. A failed column read
  // leaves its code in rc and breaks out, so the test after the loop sees it.
  for (; rc == 0; rc = st.fetch()) {
    GlobalIdColumn c;
    bool null = false;
    if ((rc = calls.text(st, 1, &null, &c.owner)) || (rc = calls.text(st, 2, &null, &c.table)) ||
        (rc = calls.text(st, 3, &null, &c.column)) || (rc = calls.int64(st, 4, &null, &c.registration)) ||
        (rc = calls.int64(st, 5, &null, &c.flags)) || (rc = calls.text(st, 6, &null, &c.rowid_column)))
      break;
    if (c.flags & DB_REG_MULTIVERSION) columns.push_back(c);
  }
  // The loop ends only with a non-zero code, and running out of rows is the one good ending.
  if (rc != QO_NO_MORE_ROWS) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  st.close();
  for (const GlobalIdColumn& c : columns) {
    bool has = false;
    if (has_uuid_index(inst, c, &has) != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_upgrade_globalid_index - Error in fetching index.\n");
      continue;
    }
    if (has) make_indexes(inst, c);
  }
  return 0;
}

}  // namespace vyr::db2
