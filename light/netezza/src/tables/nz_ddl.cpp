// Table DDL of the Netezza build other than creation: grants and revokes, renaming and
// dropping tables and columns, emptying a table and its statistics. The back-end keeps
// the rows of INZA.GEOMETRY_COLUMNS itself. Every name written into a statement passes
// the name rule first.
#include <initializer_list>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "catalog/nz_names.h"
#include "catalog/nz_sref.h"
#include "connection/nz_instance.h"
#include "tables/nz_table.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/light/odbc/light_table_ddl.h"
#include "vyr/light/odbc/names.h"

#define NZ_FAMILY "dbtable_io"

namespace vyr::netezza {

namespace {

// Capacity of a column part: a parsed expression may be that long.
constexpr size_t kColumnPartLen = 260;

// A wide text bound without a length of its own: the driver sizes it.
// One catalogue statement over wide texts of a length the driver chooses; a statement
// that touched no row succeeded.
int run_bound(DB_INSTANCE* inst, const char16_t* sql, std::initializer_list<VYRWCHAR*> texts) {
  std::vector<vyr::common::CursorParam> markers(texts.size(), vyr::common::CursorParam{DB_CT_NSTRING, 0});
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareWithParams(inst, nullptr, sql, markers);
  int n = 1;
  for (VYRWCHAR* t : texts)
    if (rc == 0) rc = cursor.setWString(n++, 0, t);
  if (rc == 0) rc = cursor.execute();
  cursor.close();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

bool is_current_user(DB_INSTANCE* inst, const VYRWCHAR* owner) {
  return MUB_wstrcasecmp(owner, inst->current_user) == 0;
}

}  // namespace

int db_run_ddl(DB_INSTANCE* inst, const std::u16string& sql) { return db_execute_ddlsql(inst, sql.c_str(), 0); }

int S_table_delete_geocol_metadata(DB_INSTANCE* inst, const VYRWCHAR* table) {
  VYRWCHAR owner[NZ_OWNER_LEN + 1] = {}, name[NZ_TABLE_LEN + 1] = {};
  if (int rc = db_parse_table_name(inst, table, inst->current_user, nullptr, owner, name)) return rc;
  return run_bound(inst, u" DELETE FROM INZA.GEOMETRY_COLUMNS  WHERE f_table_schema = ?  AND f_table_name = ? ",
                   {owner, name});
}

int S_table_update_geocol_metadata(DB_INSTANCE* inst, const VYRWCHAR* old_name, const VYRWCHAR* new_name) {
  VYRWCHAR old_owner[NZ_OWNER_LEN + 1] = {}, old_table[NZ_TABLE_LEN + 1] = {};
  VYRWCHAR new_owner[NZ_OWNER_LEN + 1] = {}, new_table[NZ_TABLE_LEN + 1] = {};
  if (int rc = db_parse_table_name(inst, old_name, inst->current_user, nullptr, old_owner, old_table)) return rc;
  if (int rc = db_parse_table_name(inst, new_name, inst->current_user, nullptr, new_owner, new_table)) return rc;
  return run_bound(inst,
                   u" UPDATE INZA.GEOMETRY_COLUMNS  SET f_table_name = ?  WHERE f_table_schema = ?  AND "
                   u"f_table_name = ? ",
                   {new_table, old_owner, old_table});
}

}  // namespace vyr::netezza

using namespace vyr::netezza;

extern "C" {

int DB_table_grant_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, int32_t with_grant_option,
                          const VYRWCHAR* grantee) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  return NZ_EXIT(inst, light_table_grant_access(inst, table, mask, with_grant_option, grantee));
}

int DB_table_revoke_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  return NZ_EXIT(inst, light_table_revoke_access(inst, table, mask, grantee));
}

int DB_table_rename(DB_INSTANCE* inst, const VYRWCHAR* old_name, const VYRWCHAR* new_name) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  if (int rc = light_check_sql_names({old_name, new_name})) return NZ_EXIT(inst, rc);
  // Both names must split before the table is renamed: its catalogue rows follow it.
  VYRWCHAR database[NZ_DATABASE_LEN] = {}, owner[NZ_OWNER_LEN] = {}, name[NZ_TABLE_LEN] = {};
  for (const VYRWCHAR* n : {old_name, new_name})
    if (int rc = db_parse_table_name(inst, n, inst->current_user, database, owner, name)) return NZ_EXIT(inst, rc);
  int rc = db_run_ddl(inst, u" ALTER TABLE " + vyr::core::wstr(old_name) + u" RENAME TO " + vyr::core::wstr(new_name) + u" ");
  if (rc == 0) rc = S_table_update_geocol_metadata(inst, old_name, new_name);
  return NZ_EXIT(inst, rc);
}

int DB_table_drop(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  if (int rc = light_check_sql_names({table})) return NZ_EXIT(inst, rc);
  VYRWCHAR database[NZ_DATABASE_LEN + 1] = {}, owner[NZ_OWNER_LEN + 1] = {}, name[NZ_TABLE_LEN + 1] = {};
  if (int rc = db_parse_table_name(inst, table, inst->current_user, database, owner, name)) return NZ_EXIT(inst, rc);
  // The database part kept: a table of another database is never taken for one of this.
  int rc = db_run_ddl(inst, u"DROP TABLE " + vyr::core::wstr(database) + u"." + vyr::core::wstr(owner) + u"." +
                         vyr::core::wstr(name));
  if (rc == 0) rc = S_table_delete_geocol_metadata(inst, table);
  return NZ_EXIT(inst, rc);
}

int DB_table_truncate(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  if (int rc = light_check_sql_names({table})) return NZ_EXIT(inst, rc);
  return NZ_EXIT(inst, db_run_ddl(inst, u" TRUNCATE TABLE " + vyr::core::wstr(table) + u" "));
}

int DB_table_update_dbms_stats(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* /*index*/,
                               const VYRWCHAR* /*options*/, int32_t /*mask*/) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  if (int rc = light_check_sql_names({table})) return NZ_EXIT(inst, rc);
  return NZ_EXIT(inst, db_run_ddl(inst, u" GENERATE STATISTICS ON " + vyr::core::wstr(table) + u" "));
}

int DB_table_drop_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  if (int rc = light_check_sql_names({table, column})) return NZ_EXIT(inst, rc);
  VYRWCHAR owner[NZ_OWNER_LEN + 1] = {}, name[NZ_TABLE_LEN + 1] = {};
  if (int rc = db_parse_table_name(inst, table, inst->current_user, nullptr, owner, name)) return NZ_EXIT(inst, rc);
  // Only the owner drops a column, with everything that depends on it.
  if (!is_current_user(inst, owner)) return NZ_EXIT(inst, QO_NO_PERMISSIONS);
  return NZ_EXIT(inst, db_run_ddl(inst, u" ALTER TABLE " + vyr::core::wstr(table) + u" DROP COLUMN " +
                                     vyr::core::wstr(column) + u" CASCADE "));
}

int DB_table_rename_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                           const VYRWCHAR* new_column) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  if (int rc = light_check_sql_names({table, column, new_column})) return NZ_EXIT(inst, rc);
  VYRWCHAR owner[NZ_OWNER_LEN + 1] = {}, name[NZ_TABLE_LEN + 1] = {};
  if (int rc = db_parse_table_name(inst, table, inst->current_user, nullptr, owner, name)) return NZ_EXIT(inst, rc);
  // Both column names in the DBMS's case, as the catalogue keeps them.
  VYRWCHAR old_col[kColumnPartLen] = {}, new_col[kColumnPartLen] = {};
  const std::u16string prefix = vyr::core::wstr(owner) + u"." + vyr::core::wstr(name) + u".";
  if (int rc = db_parse_column_name(inst, (prefix + column).c_str(), inst->current_user, nullptr, nullptr, nullptr,
                                    old_col))
    return NZ_EXIT(inst, rc);
  if (int rc = db_parse_column_name(inst, (prefix + new_column).c_str(), inst->current_user, nullptr, nullptr,
                                    nullptr, new_col))
    return NZ_EXIT(inst, rc);
  if (!is_current_user(inst, owner)) return NZ_EXIT(inst, QO_NO_PERMISSIONS);
  // A registered geometry column keeps its name: the catalogue row names it.
  if (inst->vyr_st_functions) {
    int32_t srid = -999;
    if (int rc = S_get_srid_from_geom_cols(inst, owner, name, old_col, &srid)) return NZ_EXIT(inst, rc);
    if (srid != -999) return NZ_EXIT(inst, QO_COLUMN_RENAME_FAILED);
  } else if (MUB_wstrcasecmp(old_col, u"SHAPE") == 0) {
    return NZ_EXIT(inst, QO_COLUMN_RENAME_FAILED);
  }
  return NZ_EXIT(inst, db_run_ddl(inst, u" ALTER TABLE " + vyr::core::wstr(table) + u" RENAME COLUMN " +
                                     vyr::core::wstr(old_col) + u" TO " + vyr::core::wstr(new_col) + u" "));
}

}  // extern "C"

#undef NZ_FAMILY  // the trace family of this file only
