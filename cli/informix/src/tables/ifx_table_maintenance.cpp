// The changes of an existing table on Informix: emptied, dropped with the objects a
// registration keeps beside it, renamed with its geometry_columns rows, and its columns
// dropped and renamed. Names reach the DDL only when they pass the identifier rule.
#include "tables/ifx_table_maintenance.h"

#include <new>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "catalog/ifx_primary_calls.h"
#include "catalog/ifx_spatial_columns.h"
#include "connection/ifx_statement.h"
#include "tables/ifx_table_create.h"
#include "tables/ifx_table_metadata.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

constexpr int kRoutineMissing = -674;

// A bound change of geometry_columns on the primary connection, committed.
int change_geocol(DB_INSTANCE* inst, const Text& sql, std::initializer_list<std::u16string_view> values) {
  const vyr::cli::PrimaryCalls& c = ifx_primary_calls();
  std::vector<vyr::common::CursorParam> params(values.size(), vyr::common::CursorParam{DB_CT_NSTRING, 128});
  vyr::odbc::CliCursor st;
  int rc = c.prepare(st, inst, sql, params, true);
  int marker = 1;
  for (std::u16string_view v : values)
    if (rc == 0) rc = c.set_text(st, marker++, v);
  int64_t rows = 0;
  if (rc == 0) rc = c.execute_count(st, &rows);
  st.close();
  return rc == 0 ? c.commit(inst) : rc;
}

// A side table of a registration: dropped unless its probe says it is not there.
int drop_side_table(DB_INSTANCE* inst, const Text& table, const Text& probe_columns) {
  const int probe = db_execute_ddlsql(inst, u"SELECT " + probe_columns + u" FROM " + table, true, kKeepOpen);
  if (probe == QO_COLUMN_NOEXIST || probe == QO_TABLE_NOEXIST) return 0;
  return db_execute_ddlsql(inst, u"DROP TABLE " + table, true, kKeepOpen);
}

int drop_routine(DB_INSTANCE* inst, const Text& routine) {
  const int rc = db_execute_ddlsql(inst, u"DROP PROCEDURE " + routine, true, kKeepOpen);
  return rc == kRoutineMissing ? 0 : rc;
}

int first_failure(std::initializer_list<int> results) {
  for (int rc : results)
    if (rc != 0) return rc;
  return 0;
}

}  // namespace

int db_geocol_delete_table(DB_INSTANCE* inst, const VYRWCHAR* table) {
  Text owner, bare;
  db_split_table_name(inst, nullptr, vyr::core::wstr(table), &owner, &bare);
  return change_geocol(inst,
                       u" DELETE FROM " + db_make_system_table_name(inst, u"geometry_columns") +
                           u"  WHERE f_table_schema = ?  AND f_table_name = ? ",
                       {owner, bare});
}

int db_table_drop(DB_INSTANCE* inst, const VYRWCHAR* table) {
  Text owner, bare;
  db_split_table_name(inst, nullptr, vyr::core::wstr(table), &owner, &bare);
  const Text name = owner + u"." + bare;
  if (!db_ddl_table_name_ok(name)) return QO_INVALID_NAME;
  if (!inst->system_tables) {
    int rc = db_execute_ddlsql(inst, u"DROP TABLE " + name, true, kCommitAfter);
    return rc == 0 ? db_geocol_delete_table(inst, name.c_str()) : rc;
  }
  const int dropped = db_execute_ddlsql(inst, u"DROP TABLE " + name, true, kKeepOpen);
  DB_REGINFO reg{};
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  const bool registered =
      h.registration_by_name_hook && h.registration_by_name_hook(h.server_context, name.c_str(), &reg) == 0;
  int lock_step = 0, id_step = 0, get_ids = 0, return_ids = 0;
  if (registered) {
    const int64_t n = reg.registration_id;
    const int32_t flags = reg.object_flags;
    if ((flags & DB_REG_ARCHIVING) && !(flags & DB_REG_MULTIVERSION))
      lock_step = drop_side_table(inst, db_make_registration_object_name(u"l", n, reg.database_name, reg.owner),
                                  u"dummy");
    id_step = drop_side_table(inst, db_make_registration_object_name(u"i", n, reg.database_name, reg.owner),
                              u"id_type, base_id, num_ids, last_id");
    get_ids = drop_routine(inst, db_make_registration_routine_name(nullptr, reg.owner, n, u"_get_ids"));
    return_ids = drop_routine(inst, db_make_registration_routine_name(nullptr, reg.owner, n, u"_return_ids"));
  }
  const int committed = ifx_primary_calls().commit(inst);
  return first_failure({dropped, lock_step, id_step, get_ids, return_ids, committed});
}

int db_table_rename(DB_INSTANCE* inst, const VYRWCHAR* from, const VYRWCHAR* to) {
  Text old_owner, old_bare, new_owner, new_bare;
  db_split_table_name(inst, nullptr, vyr::core::wstr(from), &old_owner, &old_bare);
  db_split_table_name(inst, nullptr, vyr::core::wstr(to), &new_owner, &new_bare);
  const Text old_name = old_owner + u"." + old_bare;
  if (!db_ddl_table_name_ok(old_name) || !db_ddl_identifier_ok(new_bare)) return QO_INVALID_NAME;
  Text column;
  int32_t srid = kSridUnknown;
  if (int rc = db_geocol_get_column_srid(inst, old_owner, old_bare, &column, &srid)) return rc;
  // Informix renames within the owner: the new name is the bare one.
  int rc = db_execute_ddlsql(inst, u"RENAME TABLE " + old_name + u" TO " + new_bare, true, 3);
  if (rc == QO_OBJECT_EXISTS || rc == QO_TABLE_NOEXIST || rc == QO_NO_PERMISSIONS) return rc;
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_rename(%U,%U) Execute DDL Error (%d)\n", from, to,
                     int(inst->common.xerr.dbms_code));
    return QO_DB_IO_ERROR;
  }
  if (srid == kSridUnknown) return 0;
  return change_geocol(inst,
                       u" UPDATE " + db_make_system_table_name(inst, u"geometry_columns") +
                           u"  SET f_table_name = ?  WHERE f_table_schema = ?  AND f_table_name = ? ",
                       {new_bare, old_owner, old_bare});
}

int db_table_copy_column_defaults(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target) {
  const Text to = vyr::core::wstr(target);
  if (!db_ddl_table_name_ok(to)) return QO_INVALID_NAME;
  Text owner, bare;
  db_split_table_name(inst, nullptr, vyr::core::wstr(source), &owner, &bare);
  vyr::odbc::CliCursor cursor;
  int rc = db_catalog_query(inst, &cursor,
                            u"SELECT DISTINCT sc.colname, sc.coltype, sc.collength, sd.default, sd.type FROM "
                            u"informix.sysdefaults sd, informix.syscolumns sc, informix.systables st WHERE sd.tabid = "
                            u"sc.tabid AND sd.colno = sc.colno AND st.tabid = sc.tabid AND st.owner = ? AND "
                            u"st.tabname = ?",
                            db_name_pairs(2), [&](vyr::odbc::CliCursor* c) { return db_bind_names(c, {owner, bare}); });
  std::vector<Text> alters;
  for (; rc == 0; rc = cursor.fetch()) {
    CatalogColumn c;
    VYRWCHAR name[129] = {}, stored[257] = {}, kind[2] = {};
    int ind = 0;
    if (cursor.getWString(1, &ind, name, 129) != 0 || db_read_int(&cursor, 2, &c.coltype) != 0 ||
        db_read_int(&cursor, 3, &c.collength) != 0 || cursor.getWString(4, &ind, stored, 257) != 0 ||
        cursor.getWString(5, &ind, kind, 2) != 0)
      return QO_DB_IO_ERROR;
    const int32_t type = c.coltype % 256;
    // Serial columns number their own rows; collections and rows keep no plain default.
    if (type == 6 || (type >= 18 && type <= 24) || c.coltype == 4118) continue;
    c.name = vyr::core::wstr(name);
    // Stored as the catalogue keeps it: the formatter knows each type's padding.
    c.default_text = vyr::core::wstr(stored);
    c.default_kind = vyr::core::wstr(kind);
    const Text type_name = db_column_type_name(c.coltype, c.collength), value = db_column_default_text(c);
    if (type_name.empty() || value.empty() || !db_ddl_identifier_ok(c.name)) return QO_DB_IO_ERROR;
    alters.push_back(u"ALTER TABLE " + to + u" MODIFY (" + c.name + u" " + type_name + u" DEFAULT " + value + u")");
  }
  if (rc != QO_NO_MORE_ROWS) return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
  cursor.close();
  for (const Text& sql : alters)
    if (db_execute_ddlsql(inst, sql, true, 3) != 0) return QO_DB_IO_ERROR;
  return 0;
}

int db_trans_user_active(const DB_INSTANCE* inst) { return inst->user_trans_active ? 1 : 0; }

int db_table_copy_check_constraints(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target) {
  const Text to = vyr::core::wstr(target);
  if (!db_ddl_table_name_ok(to)) return QO_INVALID_NAME;
  Text owner, bare;
  db_split_table_name(inst, nullptr, vyr::core::wstr(source), &owner, &bare);
  vyr::odbc::CliCursor cursor;
  // Each piece in its place: a constraint's pieces by their sequence, not by DISTINCT,
  // which would merge two equal pieces of one text.
  int rc = db_catalog_query(inst, &cursor,
                            u"SELECT co.constrname, co.constrid, ch.checktext FROM informix.syschecks ch, "
                            u"informix.sysconstraints co, informix.systables st WHERE ch.constrid = co.constrid AND "
                            u"ch.type = 'T' AND co.tabid = st.tabid AND st.owner = ? AND st.tabname = ? ORDER BY "
                            u"co.constrid, ch.seqno",
                            db_name_pairs(2), [&](vyr::odbc::CliCursor* c) { return db_bind_names(c, {owner, bare}); });
  std::vector<std::pair<int32_t, Text>> checks;
  for (; rc == 0; rc = cursor.fetch()) {
    int32_t id = 0;
    VYRWCHAR piece[33] = {};
    int ind = 0;
    if (db_read_int(&cursor, 2, &id) != 0 || cursor.getWString(3, &ind, piece, 33) != 0) return QO_DB_IO_ERROR;
    if (checks.empty() || checks.back().first != id) checks.emplace_back(id, Text());
    checks.back().second += vyr::core::wstr(piece);
  }
  if (rc != QO_NO_MORE_ROWS) return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
  cursor.close();
  for (auto& [id, text] : checks) {
    while (!text.empty() && text.back() == u' ') text.pop_back();
    // The catalogue's text is one condition: nothing may follow it.
    if (vyr::common::db_sql_fragment_check(text) != 0) return QO_INVALID_PARAM_VALUE;
    if (db_execute_ddlsql(inst, u"ALTER TABLE " + to + u" ADD CONSTRAINT CHECK " + text + u" ", true, 3) != 0)
      return QO_DB_IO_ERROR;
  }
  return 0;
}

}  // namespace vyr::informix

extern "C" {

int DB_table_truncate(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst || !table) return QO_INVALID_POINTER;
  try {
    const std::u16string name = vyr::core::wstr(table);
    if (!vyr::informix::db_ddl_table_name_ok(name)) return QO_INVALID_NAME;
    const int rc = vyr::informix::db_execute_ddlsql(inst, u"DELETE FROM " + name, false, vyr::informix::kKeepOpen);
    return rc == vyr::informix::kNoRowTouched ? 0 : rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_drop(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst || !table) return QO_INVALID_POINTER;
  try {
    return vyr::informix::db_table_drop(inst, table);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_rename(DB_INSTANCE* inst, const VYRWCHAR* from, const VYRWCHAR* to) {
  if (!inst || !from || !to) return QO_INVALID_POINTER;
  try {
    return vyr::informix::db_table_rename(inst, from, to);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_drop_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  try {
    using namespace vyr::informix;
    const std::u16string name = vyr::core::wstr(table), col = vyr::core::wstr(column);
    if (!db_ddl_table_name_ok(name) || !db_ddl_identifier_ok(col)) return QO_INVALID_NAME;
    const int rc = db_execute_ddlsql(inst, u"ALTER TABLE " + name + u" DROP (" + col + u") ", true, 3);
    if (rc == 0) return 0;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_drop_column(%U) Execute DDL Error (%d)\n", table,
                     int(inst->common.xerr.dbms_code));
    if (rc == QO_COLUMN_NOEXIST || rc == QO_TABLE_NOEXIST || rc == QO_NO_PERMISSIONS) return rc;
    return QO_DB_IO_ERROR;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_rename_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* from, const VYRWCHAR* to) {
  if (!inst || !table || !from || !to) return QO_INVALID_POINTER;
  try {
    using namespace vyr::informix;
    // A name with its database ("db:owner.table", as a history table's is kept) keeps it;
    // the owner is the part after it.
    std::u16string given = vyr::core::wstr(table), database;
    if (const size_t colon = given.find(u':'); colon != std::u16string::npos) {
      database = given.substr(0, colon + 1);
      given.erase(0, colon + 1);
    }
    std::u16string owner, bare;
    db_split_table_name(inst, nullptr, given, &owner, &bare);
    const std::u16string name = database + owner + u"." + bare, old_col = vyr::core::wstr(from),
                         new_col = vyr::core::wstr(to);
    if (!db_ddl_table_name_ok(name) || !db_ddl_identifier_ok(old_col) || !db_ddl_identifier_ok(new_col))
      return QO_INVALID_NAME;
    // Only the table's owner renames its columns.
    if (MUB_wstrcasecmp(owner.c_str(), inst->current_user) != 0) return QO_NO_PERMISSIONS;
    return db_execute_ddlsql(inst, u" RENAME COLUMN " + name + u"." + old_col + u" TO " + new_col + u" ", true, 3);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
