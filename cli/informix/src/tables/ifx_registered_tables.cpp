/*
 * Creates and maintains the tables, indexes, row ids and grants that go with a registered table,
 * mostly by composing DDL text from the registration and the system catalogue. Names and storage
 * clauses are joined into that text, not bound, so many of the functions check them first.
 * Catalogue reads gather what they need and finish before the statements that depend on them run.
 * A table without a row-id column first gains one through db_table_add_rowid_column;
 * db_registration_number_rows then fills it and db_create_rowid_index makes it unique. Errors are
 * narrowed on the way out: a few codes that callers act on pass through, and many others become
 * QO_DB_IO_ERROR beside the instance's extended error.
 */
#include "tables/ifx_registered_tables.h"

#include <climits>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "catalog/ifx_primary_calls.h"
#include "catalog/ifx_routine_result.h"
#include "catalog/ifx_spatial_columns.h"
#include "catalog/ifx_storage_clause.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_statement.h"
#include "tables/ifx_dbms_stats.h"
#include "tables/ifx_table_create.h"
#include "tables/ifx_table_maintenance.h"
#include "tables/ifx_table_metadata.h"
#include "vyr/archive_record.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/cli/versioning/deletes_table.h"
#include "vyr/cli/tables/table_privileges.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// Parameter ids within a configuration keyword, handed to keyword_text to pick the storage text of
// one particular index.
constexpr int32_t kParamBIndexRowid = 3, kParamDIndexDeletedAt = 13, kParamDIndexStateRowid = 14;
constexpr int kIndexExists = QO_INDEX_EXISTS;
// The answer of the clear_registration_modified procedure that db_clear_registration_modified
// turns into success.
constexpr int32_t kNothingMarked = -20020;

// The keyword's parameter text, checked as a storage clause.
int keyword_text(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t id, Text* out) {
  // Cleared first so that a registration without a keyword yields an empty clause and 0; the
  // CREATE INDEX statements then simply end after their column list.
  out->clear();
  if (!reg.config_keyword[0]) return 0;
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = vyr::common::db_dbtune_get_keyword(inst, reg.object_flags, reg.config_keyword, &k)) return rc;
  // The lookup can succeed and still hand back no keyword, which counts as not found; without this
  // test the parameter would be read through a null pointer.
  if (!k) return QO_DBTUNE_KEYWORD_NOTFOUND;
  *out = vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, id));
  // The text is appended to DDL as it stands, so it has to pass as a storage clause. A refused
  // text is still in *out, so callers must go by the return code.
  return db_storage_clause_ok(*out) ? 0 : QO_INVALID_PARAM_VALUE;
}

}  // namespace

// A lack of permission counts as success and its extended error is cleared, so the caller goes on
// without the grant. A missing table keeps its own code; other failures are logged and become
// QO_DB_IO_ERROR, in the return value and in xerr.code alike.
int S_grant_all_privileges_to_vyr(DB_INSTANCE* inst, const Text& table) {
  // The failure is recorded so that the extended error keeps the DBMS's own code.
  const int rc = db_execute_ddlsql(inst, u"GRANT SELECT,DELETE,UPDATE,INSERT ON " + table + u" TO vyr", true,
                                   kCommitAfter);
  if (rc == 0) return 0;
  if (rc == QO_NO_PERMISSIONS) {
    vyr_xerr_clear(&inst->common.xerr);
    return 0;
  }
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_grant_all_privileges_to_vyr: Execute Immediate error (%d).\n",
                   rc);
  if (rc == QO_TABLE_NOEXIST) return rc;
  inst->common.xerr.code = QO_DB_IO_ERROR;
  return QO_DB_IO_ERROR;
}

// Reads the source's grants from the catalogue into a list, then repeats them on the target,
// giving up to two GRANT statements a grantee: one for the privileges held with the grant option
// and one for the rest. A source without grants gives 0 and no statement.
int db_table_copy_privileges(DB_INSTANCE* inst, const Text& source, const Text& target, bool widen_update) {
  Text owner, bare;
  db_split_table_name(inst, nullptr, source, &owner, &bare);
  vyr::odbc::CliCursor cursor;
  int rc = db_catalog_query(inst, &cursor,
                            u"SELECT auth.grantee, auth.tabauth FROM informix.systabauth auth, informix.systables tab "
                            u"WHERE tab.owner = ? AND tab.tabname = ? AND auth.tabid = tab.tabid ORDER BY 1",
                            db_name_pairs(2), [&](vyr::odbc::CliCursor* c) { return db_bind_names(c, {owner, bare}); });
  struct Grant {
    Text grantee, tabauth;
  };
  std::vector<Grant> grants;
  // The query leaves its first row ready when it returns 0, so the body reads before the loop
  // fetches. An empty result arrives as QO_NO_MORE_ROWS and skips the body.
  for (; rc == 0; rc = cursor.fetch()) {
    VYRWCHAR grantee[129] = {}, tabauth[11] = {};
    int ind = 0;
    if (cursor.getWString(1, &ind, grantee, 129) != 0 || cursor.getWString(2, &ind, tabauth, 11) != 0)
      return QO_DB_IO_ERROR;
    Text name = vyr::core::wstr(grantee);
    while (!name.empty() && name.back() == u' ') name.pop_back();
    // The names are stripped of trailing blanks before they are compared. ORDER BY 1 puts a
    // grantee's rows side by side, so looking at the last entry is enough to keep one entry a
    // grantee.
    if (grants.empty() || grants.back().grantee != name) grants.push_back({name, vyr::core::wstr(tabauth)});
  }
  // Running out of rows is the one normal end of the loop; a 0 cannot reach this point, and a lost
  // connection keeps its code so that the caller can tell it from other failures.
  if (rc != QO_NO_MORE_ROWS) return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
  cursor.close();
  for (const Grant& g : grants) {
    // A grantee read from the catalogue still reaches DDL only as a name.
    if (!db_ddl_identifier_ok(g.grantee)) continue;
    Text names[10];
    int32_t grantable[10];
    db_tabauth_to_privileges(g.tabauth.c_str(), &names, &grantable);
    int32_t with = 0, without = 0;
    // Each of the ten slots adds its privilege's bit to one of the two masks, chosen by its
    // grantable flag. Select without the option and update with it give two masks of one bit each,
    // hence two statements.
    for (int i = 0; i < 10; ++i) (grantable[i] ? with : without) |= vyr::cli::db_privilege_bit(names[i]);
    for (const auto& [mask, option] : {std::pair{with, true}, std::pair{without, false}}) {
      int32_t m = mask;
      // Whoever may update the source also needs to insert into and delete from a side table such
      // as the deletes table. The widening is done mask by mask, so the added rights carry the
      // grant option exactly when update does: update with the option becomes insert, update and
      // delete, all with it.
      if (widen_update && (m & vyr::cli::kPrivUpdate)) m |= vyr::cli::kPrivInsert | vyr::cli::kPrivDelete;
      if (!m) continue;
      Text list = vyr::cli::db_privilege_list(m, false);
      while (!list.empty() && list.back() == u' ') list.pop_back();
      const int r = db_execute_ddlsql(inst,
                                      u"GRANT " + list + u" ON " + target + u" TO " + g.grantee +
                                          (option ? u" WITH GRANT OPTION" : u""),
                                      true, 3);
      // The first failed GRANT ends the copy and earlier ones are not revoked here.
      // S_create_deletes_table covers that by dropping the whole target table.
      if (r != 0) return r;
    }
  }
  return 0;
}

// Makes the table, its five indexes, the grants and the statistics in that order. Once the table
// exists, every failure has to leave through undo, or a half-built table would stay behind and
// block the next attempt under the same registration id.
int S_create_deletes_table(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  DB_COLUMN_DEF defs[3];
  vyr::cli::db_deletes_table_columns(reg.object_flags, defs);
  for (DB_COLUMN_DEF& d : defs) d.rowid_kind = 3;
  const int64_t n = reg.registration_id;
  const Text bare = db_make_registration_object_name(u"d", n, nullptr, nullptr);
  // This failure returns directly and not through undo: the DROP must not run for a table this
  // call did not create.
  if (int rc = DB_table_create(inst, bare.c_str(), 3, defs, reg.config_keyword, DB_TABLE_KIND_DELETES)) return rc;
  const Text table = db_make_delta_table_name(inst, u'd', n, reg.database_name, reg.owner);
  auto undo = [&](int rc) {
    // The table is this call's and holds nothing yet; the failure's own answer stays the
    // extended error.
    const DB_XERR kept = inst->common.xerr;
    (void)db_execute_ddlsql(inst, u"DROP TABLE " + table, false, kCommitAfter);
    inst->common.xerr = kept;
    return rc;
  };
  Text state_rowid, deleted_at;
  // Both clauses are read before the first index is made, so a bad keyword costs only the empty
  // table.
  if (int rc = keyword_text(inst, reg, kParamDIndexStateRowid, &state_rowid)) return undo(rc);
  if (int rc = keyword_text(inst, reg, kParamDIndexDeletedAt, &deleted_at)) return undo(rc);
  const Text number = vyr::core::widen(std::to_string(n));
  // The storage member points at the two local texts above, so the list is good only inside this
  // function. For registration 42 the fifth index is named D42_idx5, from the number alone, while
  // the other four take the full table name and a suffix.
  struct Index {
    Text name;
    bool unique;
    const char16_t* columns;
    const Text* storage;
  } indexes[] = {
      {table + u"_idx1", false, u"VYR_STATE_ID,VYR_DELETES_ROW_ID", &state_rowid},
      {table + u"_idx2", false, u"DELETED_AT", &deleted_at},
      {table + u"_idx3", true, u"VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT", &state_rowid},
      {table + u"_idx4", false, u"DELETED_AT,VYR_STATE_ID", &state_rowid},
      {u"D" + number + u"_idx5", false, u"VYR_DELETES_ROW_ID", &state_rowid},
  };
  for (const Index& i : indexes) {
    // With an empty storage text the third entry reads CREATE UNIQUE INDEX <table>_idx3 on <table>
    // (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT), followed by a blank.
    const Text sql = Text(i.unique ? u"CREATE UNIQUE INDEX " : u"CREATE INDEX ") + i.name + u" on " + table + u" (" +
                     i.columns + u") " + *i.storage;
    if (int rc = db_execute_ddlsql(inst, sql, true, 3)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_create_deletes_table Execute Error (%d) creating index %U\n",
                       int(inst->common.xerr.code), i.name.c_str());
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL stmt <%U>\n", sql.c_str());
      return undo(rc);
    }
  }
  if (int rc = S_grant_all_privileges_to_vyr(inst, table)) return undo(rc);
  // Widening is on here: a user who may update the business table records the old row in this one,
  // and so needs insert and delete as well.
  if (int rc = db_table_copy_privileges(inst, vyr::core::wstr(reg.table_name), table, true)) return undo(rc);
  if (int rc = db_update_statistics(inst, true, table, 4, u"95")) return undo(rc);
  return 0;
}

// Drops the table's primary key when it consists of the row-id column alone. A key over several
// columns, or on another column, is left as it is.
int db_drop_primary_key_on_column(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  Text owner, bare;
  db_split_table_name(inst, nullptr, vyr::core::wstr(reg.owner) + u"." + vyr::core::wstr(reg.table_name), &owner,
                      &bare);
  const Text column = vyr::core::wstr(reg.rowid_column);
  vyr::odbc::CliCursor cursor;
  // part1 and part2 are the index's first and second key columns by number: part2 = 0 restricts
  // the match to one-column indexes, and ABS is needed because a descending column is stored as a
  // negative number. An index on column 3 descending has part1 = -3 and still matches colno 3.
  int rc = db_catalog_query(
      inst, &cursor,
      u" SELECT    so.constrname AS pk_name  FROM    informix.systables st ,    informix.sysconstraints so ,    "
      u"informix.sysindexes si ,    informix.syscolumns sc  WHERE st.owner = ?  AND st.tabname = ?  AND sc.colname = "
      u"?  AND so.constrtype = 'P'  AND si.part2 = 0  AND st.tabid = so.tabid  AND st.tabid = sc.tabid  AND "
      u"so.idxname = si.idxname  AND sc.colno = ABS ( si.part1 ) ",
      db_name_pairs(3), [&](vyr::odbc::CliCursor* c) { return db_bind_names(c, {owner, bare, column}); });
  // No such key means nothing to drop, which is success; this keeps the call repeatable.
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
  VYRWCHAR name[161] = {};
  int ind = 0;
  if (cursor.getWString(1, &ind, name, 161) != 0) return QO_DB_IO_ERROR;
  cursor.close();
  const Text constraint = vyr::core::wstr(name);
  // The constraint's name comes from the catalogue but goes into the ALTER TABLE as plain text, so
  // it gets the same check as a name given by a caller.
  if (!db_ddl_identifier_ok(constraint)) return QO_INVALID_NAME;
  return db_execute_ddlsql(inst, u"ALTER TABLE " + owner + u"." + bare + u" DROP CONSTRAINT " + constraint + u" ",
                           true, 3);
}

namespace {

// The three names that CREATE UNIQUE INDEX takes as text. The index and the column must be single
// identifiers, while the table has the check for table names.
bool rowid_index_names_ok(const DB_REGINFO& reg, const Text& index) {
  return db_ddl_identifier_ok(index) && db_ddl_identifier_ok(vyr::core::wstr(reg.rowid_column)) &&
         db_ddl_table_name_ok(vyr::core::wstr(reg.table_name));
}

}  // namespace

// The names are checked before the key is dropped, although the second function checks them again:
// a bad index name must not cost the table its primary key.
int db_create_rowid_index(DB_INSTANCE* inst, const DB_REGINFO& reg, const Text& index) {
  if (!rowid_index_names_ok(reg, index)) return QO_INVALID_NAME;
  if (int rc = db_drop_primary_key_on_column(inst, reg)) return rc;
  return db_create_unique_rowid_index(inst, reg, index);
}

int db_create_unique_rowid_index(DB_INSTANCE* inst, const DB_REGINFO& reg, const Text& index) {
  if (!rowid_index_names_ok(reg, index)) return QO_INVALID_NAME;
  const Text column = vyr::core::wstr(reg.rowid_column), table = vyr::core::wstr(reg.table_name);
  Text storage;
  if (int rc = keyword_text(inst, reg, kParamBIndexRowid, &storage)) return rc;
  const int rc = db_execute_ddlsql(
      inst, u"CREATE UNIQUE INDEX " + index + u" on " + table + u" (" + column + u") " + storage, true, 3);
  // An index that is already there counts as made, so a repeated registration succeeds. The code
  // alone decides; the existing index's columns are not compared.
  return rc == kIndexExists ? 0 : rc;
}

int db_table_add_rowid_column(DB_INSTANCE* inst, const Text& owner, const Text& name, DB_REGINFO* reg, bool* added) {
  *added = false;
  // A multiversioned table is registered with its row-id column: no adds table to widen.
  if (reg->object_flags & (DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED)) return 0;
  // The name is checked before *reg is touched, so a refused name leaves the registration as the
  // caller passed it.
  const Text table = owner + u"." + name;
  if (!db_ddl_table_name_ok(table)) return QO_INVALID_NAME;
  // Only empty fields are filled; a name the caller already set stays. The column name and the
  // flags, by contrast, are written before the database work, so they are in *reg even when a
  // later step fails.
  if (!reg->owner[0]) vyr::core::wcopy(reg->owner, DB_REGINFO_NAME_LEN, owner);
  if (!reg->table_name[0]) vyr::core::wcopy(reg->table_name, DB_REGINFO_TABLE_LEN, name);
  vyr::core::wcopy(reg->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  reg->object_flags |= DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
  // An id above 0 means the table is already registered: the backend adds the column, then the
  // registry row is updated to match. The order matters, since the registry must not name a column
  // that could not be added.
  if (reg->registration_id > 0) {
    int64_t largest = 0;
    if (int rc = DB_registered_table_add_rowid_column(inst, reg, &largest)) return rc;
    *added = true;
    // The registry row learns its row-id column here: the layer's own registration write
    // that follows starts from the row as stored.
    return DB_sp_registry_def_update(inst, reg);
  }
  // Without an id yet the index's name is unknown (an index named for id 0 would stand in
  // the way of every other table's): the registration that follows numbers the rows and
  // makes the index under its id.
  const int rc = db_execute_ddlsql(inst, u"ALTER TABLE " + table + u" ADD OBJECTID INTEGER", false, 3);
  // A column left by an earlier attempt is accepted, and *added is then true as well. The new
  // column holds NULL until db_registration_number_rows fills it.
  if (rc != 0 && rc != QO_ALREADY_REGISTERED && rc != QO_COLUMN_EXISTS) return rc;
  *added = true;
  return 0;
}

// Fills the row-id column with consecutive numbers from reg.minimum_id, in two passes: all ROWIDs
// are read into memory, then each row is updated by its ROWID. Memory and statements grow with the
// table's row count. Nothing is committed here, so that stays with the caller.
int db_registration_number_rows(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  // Room for the database and owner names, the table name, and three more places for the
  // separators and the terminator.
  VYRWCHAR name[DB_REGINFO_NAME_LEN * 2 + DB_REGINFO_TABLE_LEN + 3] = {};
  DB_table_make_name(reg.database_name, reg.owner, reg.table_name, name);
  const Text table = vyr::core::wstr(name), column = vyr::core::wstr(reg.rowid_column);
  if (!db_ddl_table_name_ok(table) || !db_ddl_identifier_ok(column)) return QO_INVALID_NAME;
  const vyr::cli::PrimaryCalls& calls = ifx_primary_calls();
  // The rows are told apart by the DBMS's own ROWID while the new column holds nothing.
  std::vector<int64_t> rows;
  {
    vyr::odbc::CliCursor select;
    int rc = calls.prepare(select, inst, u"SELECT ROWID FROM " + table, {}, true);
    if (rc == 0) rc = select.execute();
    for (; rc == 0; rc = select.fetch()) {
      bool null = false;
      int64_t row = 0;
      if ((rc = calls.int64(select, 1, &null, &row)) != 0) break;
      rows.push_back(row);
    }
    // A missing table or column keeps its own code so that the caller can react to it; any other
    // end than running out of rows is an I/O error.
    if (rc != QO_NO_MORE_ROWS) return rc == QO_TABLE_NOEXIST || rc == QO_COLUMN_NOEXIST ? rc : QO_DB_IO_ERROR;
  }
  const vyr::common::CursorParam params[] = {{DB_CT_INT64, 8}, {DB_CT_INT64, 8}};
  vyr::odbc::CliCursor update;
  int rc = calls.prepare(update, inst, u"UPDATE " + table + u" SET " + column + u" = ? WHERE ROWID = ?", params, true);
  // With minimum_id 1 and ROWIDs 257, 258 and 259 read in that order, the rows get 1, 2 and 3. The
  // SELECT has no ORDER BY, so the numbering follows the order in which the engine returned the
  // rows.
  int64_t value = reg.minimum_id;
  for (size_t i = 0; rc == 0 && i < rows.size(); ++i, ++value) {
    rc = update.setInt64(1, 0, value);
    if (rc == 0) rc = update.setInt64(2, 0, rows[i]);
    if (rc == 0) rc = update.execute();
    // An update that finds no row is not an error: the row may be gone since the first pass. Its
    // number is passed over, which leaves a gap but no duplicate.
    if (rc == QO_NO_MORE_ROWS) rc = 0;
  }
  if (rc == 0) return 0;
  return rc == QO_TABLE_NOEXIST || rc == QO_COLUMN_NOEXIST ? rc : QO_DB_IO_ERROR;
}

// Adds combined indexes on the global id and row-id columns of multiversioned tables that already
// have the uuid_ index under their registration id. Rows are gathered first, and tables that do
// not qualify are passed over, so one odd table does not stop the rest; a failure while reading
// the registry does end the call.
int db_upgrade_globalid_index(DB_INSTANCE* inst) {
  struct Row {
    Text owner, table, column, rowid;
    int32_t id = 0, flags = 0;
  };
  std::vector<Row> rows;
  {
    vyr::odbc::CliCursor cursor;
    // The engine's own KWX tables keep their indexes; "_" is a character here, not any.
    int rc = db_catalog_query(inst, &cursor,
                              u"SELECT a.owner,a.table_name,a.column_name,       b.registration_id,b.object_flags,"
                              u"b.rowid_column FROM " + db_make_system_table_name(inst, u"column_registry") + u" a," +
                                  db_make_system_table_name(inst, u"table_registry") +
                                  u" b WHERE a.object_flags = 256 AND       a.owner = b.owner AND       a.table_name "
                                  u"= b.table_name AND       UPPER(b.table_name) NOT LIKE 'KWX\\_%' ESCAPE '\\'",
                              {}, [](vyr::odbc::CliCursor*) { return 0; });
    for (; rc == 0; rc = cursor.fetch()) {
      VYRWCHAR owner[33] = {}, table[161] = {}, column[33] = {}, rowid[33] = {};
      Row r;
      int ind = 0;
      if (cursor.getWString(1, &ind, owner, 33) != 0 || cursor.getWString(2, &ind, table, 161) != 0 ||
          cursor.getWString(3, &ind, column, 33) != 0 || db_read_int(&cursor, 4, &r.id) != 0 ||
          db_read_int(&cursor, 5, &r.flags) != 0 || cursor.getWString(6, &ind, rowid, 33) != 0)
        return QO_DB_IO_ERROR;
      r.owner = vyr::core::wstr(owner), r.table = vyr::core::wstr(table), r.column = vyr::core::wstr(column);
      r.rowid = vyr::core::wstr(rowid);
      rows.push_back(r);
    }
    if (rc != QO_NO_MORE_ROWS) return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
  }
  for (const Row& r : rows) {
    // The statements below also index the table named A and the registration id, which goes with
    // multiversioned registrations; others are skipped.
    if (!(r.flags & DB_REG_MULTIVERSION)) continue;
    // All four names go into DDL text. One that is no plain identifier takes just its own row out
    // of the run.
    if (!db_ddl_identifier_ok(r.owner) || !db_ddl_identifier_ok(r.table) || !db_ddl_identifier_ok(r.column) ||
        !db_ddl_identifier_ok(r.rowid))
      continue;
    const Text n = vyr::core::widen(std::to_string(r.id));
    vyr::odbc::CliCursor probe;
    // Looks for the index uuid_<id> whose first key is the global id column. ikeyextractcolno with
    // position 0 gives that first column's number, negative when the key is descending, hence the
    // comparison with both signs.
    const int found = db_catalog_query(
        inst, &probe,
        u" SELECT 1  FROM systables st , sysindices si , syscolumns sc  WHERE st.tabid = sc.tabid  AND st.tabid = "
        u"si.tabid  AND st.owner = ?  AND st.tabname = ?  AND sc.colname = ?  AND si.idxname = ?  AND ( sc.colno = "
        u"ikeyextractcolno ( si.indexkeys , 0 )    OR sc.colno = -ikeyextractcolno ( si.indexkeys , 0 ) ) ",
        db_name_pairs(4),
        [&](vyr::odbc::CliCursor* c) { return db_bind_names(c, {r.owner, r.table, r.column, u"uuid_" + n}); });
    probe.close();
    if (found != 0) {
      // No row means the table lacks the expected index and is skipped silently; any other code is
      // logged, and the loop still goes on.
      if (found != QO_NO_MORE_ROWS)
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_upgrade_globalid_index - Error in fetching index.\n");
      continue;
    }
    // For registration 42 with columns GID and OBJECTID this is (GID,OBJECTID), used for
    // UUID_OID_42 on the table and UUID_OID_42_A on A42. If the unique form on the table is
    // refused, a plain index takes the same name, after a DROP that clears whatever holds it.
    const Text pair = u"(" + r.column + u"," + r.rowid + u")";
    const Text table = r.owner + u"." + r.table, adds = r.owner + u".A" + n;
    // Each step stands alone: a failure leaves the others to be made.
    if (db_execute_ddlsql(inst, u"CREATE UNIQUE INDEX " + r.owner + u".UUID_OID_" + n + u" ON " + table + pair, false,
                          kKeepOpen) != 0) {
      (void)db_execute_ddlsql(inst, u"DROP INDEX " + r.owner + u".UUID_OID_" + n, false, kKeepOpen);
      (void)db_execute_ddlsql(inst, u"CREATE INDEX " + r.owner + u".UUID_OID_" + n + u" ON " + table + pair, false,
                              kKeepOpen);
    }
    (void)db_execute_ddlsql(inst, u"CREATE INDEX " + r.owner + u".UUID_" + n + u"_A ON " + adds + u"(" + r.column + u")",
                            false, kKeepOpen);
    (void)db_execute_ddlsql(inst, u"CREATE INDEX " + r.owner + u".UUID_OID_" + n + u"_A ON " + adds + pair, false,
                            kKeepOpen);
    (void)DB_table_update_dbms_stats(inst, table.c_str(), nullptr, nullptr, 34);
  }
  // Each step leaves its work open: the upgrade keeps what it made in one commit.
  return ifx_primary_calls().commit(inst);
}

int db_clear_registration_modified(DB_INSTANCE* inst, int64_t registration_id) {
  // The procedure takes a 32-bit INTEGER, so an id outside that range is refused before the cast
  // below could turn it into another registration's id.
  if (registration_id < INT32_MIN || registration_id > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  const Text routine = db_make_vyr_object_name(inst, u"clear_registration_modified", true);
  const vyr::common::CursorParam params[] = {{DB_CT_INTEGER, 4}};
  vyr::odbc::CliCursor call;
  int rc = db_open_and_prepare_cursor(call, inst, u"{call " + routine + u" (?) }", params);
  if (rc == 0) rc = call.setInt(1, 0, int32_t(registration_id));
  if (rc == 0) rc = call.execute();
  int32_t answer = 0;
  int ind = 0;
  // The answer is read straight after execute, which already leaves the procedure's one row in
  // place; no fetch comes between.
  if (rc == 0) rc = call.getInt(1, &ind, &answer);
  if (rc != 0) {
    db_cli_set_instance_xerr(inst, call.lastError());
    return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
  }
  // A registration without marks has nothing to clear.
  if (answer == kNothingMarked) return 0;
  // Anything but the case above goes through the common reading of routine answers, where 0 is
  // success and a refusal becomes the extended error.
  return db_routine_result(inst, answer, routine);
}

// The history table of an archiving registration: the server's archive record of its
// table when the server keeps them, else the back-end's own.
int db_registration_history_table(DB_INSTANCE* inst, const DB_REGINFO* reg, std::u16string* name) {
  // Zeroed so that a lookup which fills nothing in yields an empty history name and not stray
  // characters.
  DB_ARCHIVE_INFO info{};
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  // Gives db:owner.table, or owner.table when the registration names no database. Only the hook
  // uses this text; the back-end's lookup goes by registration id.
  const std::u16string table =
      (reg->database_name[0] ? vyr::core::wstr(reg->database_name) + u":" : std::u16string()) +
      vyr::core::wstr(reg->owner) + u"." + vyr::core::wstr(reg->table_name);
  const int rc = h.archive_find_hook ? h.archive_find_hook(h.server_context, table.c_str(), 0, &info)
                                     : DB_archive_get_info(inst, reg->registration_id, -1, &info);
  // A failed lookup returns its code as it is and leaves *name untouched.
  if (rc != 0) return rc;
  size_t n = 0;
  while (n < DB_ARCHIVE_TABLE_LEN && info.history_table_name[n]) ++n;
  // The length was counted within DB_ARCHIVE_TABLE_LEN, so a name that fills the array without a
  // terminator is still copied whole and nothing past it is read.
  name->assign(info.history_table_name, n);
  return 0;
}

}  // namespace vyr::informix
