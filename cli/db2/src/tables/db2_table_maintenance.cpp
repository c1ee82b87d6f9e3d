/*
 * Drops and renames DB2 tables, renames their columns and copies their privileges, keeping what
 * hangs on a table in step with it. The exported functions refuse null pointers and turn a failed
 * allocation into a return code, then hand over to a worker that splits the name, checks it and
 * runs the DDL. Names in DDL are concatenated into the text, so they are checked or delimited
 * first, while catalogue reads bind theirs. Order matters throughout: dependents go before the
 * table, a spatial column is looked up before the rename that hides it, and grants are read in
 * full before new ones are issued.
 */
#include "tables/db2_table_maintenance.h"

#include <new>
#include <span>
#include <string>
#include <vector>

#include "catalog/db2_gse.h"
#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "tables/db2_dbms_stats.h"
#include "tables/db2_grant_copy_rows.h"
#include "tables/db2_table_grants.h"
#include "tables/db2_table_names.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/layer_cache_fill.h"
#include "vyr/column_def.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

Text maint_user(const DB_INSTANCE* inst) { return vyr::core::wstr(inst->current_user); }

// The parts may still carry their double quotes. Callers unquote them before comparing or binding,
// and put them through db_statement_part before writing them into a statement.
int maint_split(DB_INSTANCE* inst, const VYRWCHAR* table, TableName* name) {
  return db_parse_table_name(inst, vyr::core::wstr(table), maint_user(inst), false, name);
}

// "owner.table" of a split name, each part as DB2 takes it; empty when a part is no name.
Text maint_statement_name(const TableName& name) {
  const Text owner = db_statement_part(name.owner), table = db_statement_part(name.table);
  return owner.empty() || table.empty() ? Text() : owner + u"." + table;
}

// Only the table's owner changes its shape; DB2's own rights come on top.
bool owned_by_caller(const DB_INSTANCE* inst, const TableName& name) {
  return MUB_wstrcasecmp(db_unquote_identifier(name.owner).c_str(), inst->current_user) == 0;
}

// A side table of a registration: dropped unless its probe finds it missing.
int drop_side_table(DB_INSTANCE* inst, const Text& table, const char16_t* probe_columns) {
  // The probe names the columns the side table should have, so a table of the same name without
  // them is left alone and counts as missing. After any other probe error the DROP is still tried,
  // and its code is the one reported.
  const int probe = db_execute_ddlsql(inst, u"SELECT " + Text(probe_columns) + u" FROM " + table, true, kDb2KeepOpen);
  if (probe == QO_COLUMN_NOEXIST || probe == QO_TABLE_NOEXIST) return 0;
  return db_execute_ddlsql(inst, u"DROP TABLE " + table, true, kDb2KeepOpen);
}

// The registration's archive lock and row-id generator tables, after its table is gone.
int drop_registration_tables(DB_INSTANCE* inst, const Text& statement_table, const TableName& name) {
  vyr::common::RegistrationSummary reg;
  // A lookup that fails or finds no positive id means there is nothing to clean up, and the drop
  // of the table still counts as a success.
  if (vyr::cli::db_layer_registration_by_name(inst, statement_table.c_str(), &reg) != 0 || reg.registration_id <= 0)
    return 0;
  const Text owner = db_statement_part(name.owner);
  int rc = 0;
  // Only a registration with archiving on and multiversion off has its lock table dropped here.
  if ((reg.flags & DB_REG_ARCHIVING) && !(reg.flags & DB_REG_MULTIVERSION))
    rc = drop_side_table(inst, db_make_archive_lock_table_name(reg.registration_id, owner), u"dummy");
  // Tried even when dropping the lock table failed, so one error does not leave both behind. The
  // first error is the one returned.
  const int generator = drop_side_table(inst, db_make_rowid_generator_name(reg.registration_id, u"", owner),
                                        u"id_type, base_id, num_ids, last_id");
  return rc != 0 ? rc : generator;
}

// With the engine's tables present the order is triggers, text indexes, the table, its side
// tables, then the commit. A failure among the first two returns at once, with the table still in
// place.
int drop_table(DB_INSTANCE* inst, const VYRWCHAR* table) {
  db_instance_xerr_clear(inst);
  TableName name;
  if (int rc = maint_split(inst, table, &name)) return rc;
  const Text qualified = maint_statement_name(name);
  if (qualified.empty()) return QO_INVALID_NAME;
  // No engine tables means no registration, so there are no side tables to look for and the plain
  // DROP is the whole job.
  if (!inst->has_system_tables) return db_execute_ddlsql(inst, u"DROP TABLE " + qualified, false, 1);
  if (int rc = db_table_drop_triggers(inst, qualified)) return rc;
  std::vector<Db2ObjectName> text_indexes;
  const int listed = db_table_get_text_indexes(inst, qualified, &text_indexes);
  // QO_TABLE_NOEXIST is let through so that the DROP TABLE below decides what the caller hears
  // about a missing table.
  if (listed != 0 && listed != QO_TABLE_NOEXIST) return listed;
  for (const Db2ObjectName& index : text_indexes)
    if (int rc = db_text_index_drop(inst, index)) return rc;
  int rc = db_execute_ddlsql(inst, u"DROP TABLE " + qualified, false, 1);
  // The side tables serve the table alone: one still in use keeps its id generator.
  if (rc == 0) rc = drop_registration_tables(inst, qualified, name);
  // Runs whether or not the drop worked, so the transaction does not stay open; an earlier error
  // still takes precedence over the commit's result.
  const int ended = DB_trans_def_commit(inst);
  return rc != 0 ? rc : ended;
}

int rename_table(DB_INSTANCE* inst, const VYRWCHAR* old_name, const VYRWCHAR* new_name) {
  db_instance_xerr_clear(inst);
  const Text from = vyr::core::wstr(old_name), to = vyr::core::wstr(new_name);
  // Both names go into RENAME TABLE exactly as the caller wrote them, so they must pass this check
  // before any text is built.
  if (!db_table_name_as_given(from) || !db_table_name_as_given(to)) return QO_INVALID_NAME;
  TableName old_parts, new_parts;
  if (int rc = maint_split(inst, old_name, &old_parts)) return rc;
  if (int rc = maint_split(inst, new_name, &new_parts)) return rc;
  if (!owned_by_caller(inst, old_parts)) return QO_NO_PERMISSIONS;
  const Text owner = db_unquote_identifier(old_parts.owner);
  Text column;
  int32_t srid = kNoSpatialSrid;
  // Has to come before the rename, because the lookup goes by the old table name. srid stays
  // kNoSpatialSrid when the table has no registered spatial column.
  if (int rc = db_table_get_spatial_column(inst, owner, db_unquote_identifier(old_parts.table), &column, &srid))
    return rc;
  int rc = db_execute_ddlsql(inst, u"RENAME TABLE " + from + u" TO " + to, true, 3);
  // These three codes tell the caller what to correct and go back unchanged. Any other failure is
  // logged with the native code and becomes QO_DB_IO_ERROR.
  if (rc == QO_OBJECT_EXISTS || rc == QO_TABLE_NOEXIST || rc == QO_NO_PERMISSIONS) return rc;
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_rename(%U,%U) Execute DDL Error (%d)\n", old_name,
                     new_name, int(inst->common.xerr.dbms_code));
    return QO_DB_IO_ERROR;
  }
  if (srid == kNoSpatialSrid) return 0;
  // Registers the column again under the new table name, with the SRID saved earlier. The owner is
  // the old one, as a rename does not move a table to another schema. The commit follows only if
  // this succeeds.
  rc = db_sp_gsecolumn_def_register(inst, owner.c_str(), db_unquote_identifier(new_parts.table).c_str(),
                                    column.c_str(), srid);
  return rc == 0 ? db_commit_ddlsql(inst) : rc;
}

int rename_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* old_column, const VYRWCHAR* new_column) {
  db_instance_xerr_clear(inst);
  const Text object = vyr::core::wstr(table), from = db_statement_part(vyr::core::wstr(old_column)),
             to = db_statement_part(vyr::core::wstr(new_column));
  // The table name is used as given, while the column names are the output of db_statement_part,
  // which is empty for something that is no name.
  if (!db_table_name_as_given(object) || from.empty() || to.empty()) return QO_INVALID_NAME;
  TableName parts;
  if (int rc = maint_split(inst, table, &parts)) return rc;
  if (!owned_by_caller(inst, parts)) return QO_NO_PERMISSIONS;
  return db_execute_ddlsql(inst, u" ALTER TABLE " + object + u" RENAME COLUMN " + from + u" TO " + to + u" ", true, 3);
}

// One grantee's privileges over all its rows: 'G' (with grant option) outranks 'Y'.
// A catalogue name as it stands there: only a name DB2 would fold to itself goes
// undelimited.
Text catalogue_identifier(const Text& name) {
  // SALES_1 passes unchanged. Sales must be delimited, since DB2 would fold it to SALES and the
  // grant would reach a different grantee. A name starting with a digit or an underscore is
  // delimited as well.
  bool ordinary = !name.empty() && name[0] >= u'A' && name[0] <= u'Z';
  for (char16_t c : name)
    ordinary = ordinary && ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$' ||
                            c == u'#' || c == u'@');
  if (ordinary) return name;
  Text out = u"\"";
  for (char16_t c : name) {
    // An empty result marks a name that cannot be written into a statement; regrant turns it into
    // QO_GRANT_REFUSED. An embedded quote is doubled instead: a"b becomes "a""b".
    if (c < 0x20 || c == 0x7f) return Text();
    out += c == u'"' ? Text(u"\"\"") : Text(1, c);
  }
  return out + u"\"";
}

// letters has one place per authority. Zero means no row has granted it, and regrant writes that
// as N.
struct GranteeRights {
  Text grantee, type;
  char letters[kAuthorityPositions] = {};
};

// Rows "YN" and "GY" merge to "GY": a G replaces a Y, a Y never replaces a G, and other letters
// change nothing. Letters beyond kAuthorityPositions are ignored, and a short text leaves the
// remaining places as they were.
void merge_letters(GranteeRights* g, const Text& letters) {
  for (size_t i = 0; i < letters.size() && i < kAuthorityPositions; ++i) {
    const char c = char(vyr::core::ascii_upper(letters[i]));
    if (c == 'G' || (c == 'Y' && g->letters[i] != 'G')) g->letters[i] = c;
  }
}

int regrant(DB_INSTANCE* inst, const GranteeRights& g, const Text& target, bool add_insert_delete) {
  // One element longer than the letters, so the text stays null-terminated for the parser.
  char text[kAuthorityPositions + 1] = {};
  for (int i = 0; i < kAuthorityPositions; ++i) text[i] = g.letters[i] ? g.letters[i] : 'N';
  Text names[kAuthorityPositions];
  int grantable[kAuthorityPositions];
  if (int rc = db_table_parse_authorities(text, names, grantable)) return rc;
  // WITH GRANT OPTION applies to a whole GRANT statement, so privileges with and without it need
  // separate statements. Each entry is added with a leading ", ".
  Text with_option, without_option;
  for (int i = 0; i < kAuthorityPositions; ++i)
    if (!names[i].empty()) (grantable[i] ? with_option : without_option) += (u", " + names[i]);
  const Text grantee = MUB_wstrcasecmp(g.grantee.c_str(), u"PUBLIC") == 0 ? Text(u"PUBLIC")
                                                                          : catalogue_identifier(g.grantee);
  if (grantee.empty()) return QO_GRANT_REFUSED;
  for (Text* list : {&with_option, &without_option}) {
    if (list->empty()) continue;
    // Each list is widened by itself: ", SELECT, UPDATE" becomes ", SELECT, UPDATE, INSERT,
    // DELETE". The added rights thus carry the same grant option as the UPDATE they follow, and
    // the searches avoid naming one twice.
    if (add_insert_delete && list->find(u"UPDATE") != Text::npos) {
      if (list->find(u"INSERT") == Text::npos) *list += u", INSERT";
      if (list->find(u"DELETE") == Text::npos) *list += u", DELETE";
    }
    // substr(2) drops the leading ", " of the list. The grantee word is chosen from the raw name
    // and type, not from the delimited form.
    Text sql =
        u"GRANT " + list->substr(2) + u" ON " + target + u" TO " + db_grant_grantee_word(g.grantee, g.type) + grantee;
    if (list == &with_option) sql += u" WITH GRANT OPTION";
    // A failure ends the copy for this grantee; a GRANT already issued is not taken back here.
    if (int rc = db_execute_ddlsql(inst, sql, false, 3)) return rc;
  }
  return 0;
}

int read_grantees(DB_INSTANCE* inst, const TableName& source, std::vector<GranteeRights>* out) {
  const Text owner = db_unquote_identifier(source.owner);
  const Db2GrantCopyQuery query = db_grant_copy_query();
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}};
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst, query.sql, params, false);
  if (rc == 0) rc = calls.set_text(st, 1, owner);
  if (rc == 0) rc = calls.set_text(st, 2, db_unquote_identifier(source.table));
  // The statement has three markers, and the third takes the owner a second time.
  if (rc == 0) rc = calls.set_text(st, 3, owner);
  if (rc == 0) rc = st.execute();
  for (; rc == 0; rc = st.fetch()) {
    Text grantee, letters, type;
    bool null = false;
    // An untyped query has no third column, so type stays empty and rows are told apart by the
    // grantee name alone.
    if ((rc = calls.text(st, 1, &null, &grantee)) != 0 || (rc = calls.text(st, 2, &null, &letters)) != 0 ||
        (query.typed && (rc = calls.text(st, 3, &null, &type)) != 0))
      break;
    while (!grantee.empty() && grantee.back() == u' ') grantee.pop_back();
    // Compares with the last entry only, so it relies on the rows of one grantee arriving
    // together. Type is part of the key because a user and a group can share a name. Trailing
    // blanks are removed beforehand so padding cannot split a grantee.
    if (out->empty() || out->back().grantee != grantee || out->back().type != type)
      out->push_back({grantee, type});
    merge_letters(&out->back(), letters);
  }
  // Running out of rows is the normal end, also when the source has no grants at all; the list is
  // then empty.
  if (rc == QO_NO_MORE_ROWS) return 0;
  db_instance_set_cursor_xerr(inst, st.lastError());
  return QO_DB_IO_ERROR;
}

}  // namespace

// Success with an empty column and kNoSpatialSrid means that the table has no registered spatial
// column. Only one row is read and the query has no ORDER BY, so with several spatial columns DB2
// decides which one is returned.
int db_table_get_spatial_column(DB_INSTANCE* inst, const Text& owner, const Text& table, Text* column,
                                int32_t* srid) {
  column->clear();
  *srid = kNoSpatialSrid;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}};
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst,
                         u" SELECT COLUMN_NAME, SRS_ID  FROM " +
                             db_make_system_table_name(inst, SystemTable::kGeometryColumns) +
                             u"  WHERE TABLE_SCHEMA = ?  AND TABLE_NAME = ?  AND COLUMN_NAME IS NOT NULL  AND SRS_ID "
                             u"IS NOT NULL ",
                         params, false);
  if (rc == 0) rc = calls.set_text(st, 1, owner);
  if (rc == 0) rc = calls.set_text(st, 2, table);
  if (rc == 0) rc = st.execute();
  bool null = false;
  int64_t id = 0;
  if (rc == 0) rc = calls.text(st, 1, &null, column);
  if (rc == 0) rc = calls.int64(st, 2, &null, &id);
  if (rc == QO_NO_MORE_ROWS) {
    column->clear();
    return 0;
  }
  if (rc != 0) {
    // The name may already have been read when the SRID fails, so it is cleared again and the
    // caller never sees half a result.
    column->clear();
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  *srid = int32_t(id);
  return 0;
}

// Stops at the first grantee that fails; grants made before it are not undone here. Unlike the
// exported functions it does not catch std::bad_alloc, so its caller has to.
int db_table_copy_privileges(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target,
                             bool add_insert_delete) {
  const Text to = vyr::core::wstr(target);
  // Only the target is written into the GRANT text as given; the source is split and its parts are
  // bound.
  if (!db_table_name_as_given(to)) return QO_INVALID_NAME;
  TableName from;
  if (int rc = maint_split(inst, source, &from)) return rc;
  std::vector<GranteeRights> grantees;
  if (int rc = read_grantees(inst, from, &grantees)) return rc;
  for (const GranteeRights& g : grantees)
    if (int rc = regrant(inst, g, to, add_insert_delete)) return rc;
  return 0;
}

}  // namespace vyr::db2

extern "C" {

// An exception must not cross the C interface, so std::bad_alloc ends here as QO_OUT_OF_MEMORY.
// The null checks come first because the worker uses the instance at once.
int DB_table_drop(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst || !table) return QO_INVALID_POINTER;
  try {
    return vyr::db2::drop_table(inst, table);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_rename(DB_INSTANCE* inst, const VYRWCHAR* old_name, const VYRWCHAR* new_name) {
  if (!inst || !old_name || !new_name) return QO_INVALID_POINTER;
  try {
    return vyr::db2::rename_table(inst, old_name, new_name);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_rename_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* old_column,
                           const VYRWCHAR* new_column) {
  if (!inst || !table || !old_column || !new_column) return QO_INVALID_POINTER;
  try {
    return vyr::db2::rename_column(inst, table, old_column, new_column);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
