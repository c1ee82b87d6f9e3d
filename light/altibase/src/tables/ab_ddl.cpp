// Indexes, grants and table maintenance of the Altibase build: RTREE spatial indexes
// named by the DBMS, grants of only the rights a user lacks (the autoincrement sequence
// follows a SELECT), renames that register the geometry columns again, drops that take
// the autoincrement objects along, and truncation of one's own tables.
#include <cstdlib>
#include <string>

#include "catalog/ab_autoincrement.h"
#include "catalog/ab_names.h"
#include "catalog/ab_privileges.h"
#include "catalog/ab_sref.h"
#include "tables/ab_table.h"
#include "vyr/backend_api.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/light/light_indexes.h"
#include "vyr/light/light_probe.h"
#include "vyr/light/odbc/light_table_ddl.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"

namespace vyr::altibase {

namespace {

constexpr int32_t kSelect = 2;
constexpr int32_t kRights = 2 | 4 | 8 | 16;
constexpr const char16_t* kIndexNameSql =
    u" SELECT UPPER(SUBSTR(c.column_name,1,6)) || '_' || t.table_id ||        '_' || c.column_id || '_SDIX' FROM   "
    u"system_.sys_users_ u        INNER JOIN        system_.sys_tables_ t        ON (u.user_id = t.user_id)        "
    u"INNER JOIN        system_.sys_columns_ c        ON (t.table_id = c.table_id) WHERE  u.user_name = UPPER(?) AND "
    u"       t.table_name = UPPER(?) AND        c.column_name = UPPER(?)";

int run(DB_INSTANCE* inst, const std::u16string& sql) { return db_execute_ddlsql(inst, sql.c_str(), 0); }

void free_metadata(DB_TABLE_METADATA& m) {
  for (int32_t i = 0; i < m.column_count; ++i) std::free(m.columns[i].default_text);
  std::free(m.columns);
  std::free(m.pk_columns);
  m.columns = nullptr, m.column_count = 0, m.pk_columns = nullptr;
}

// The name the DBMS makes for a column's spatial index: -38 when there is no such column.
int S_make_native_sidx_name(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                            std::u16string* name) {
  VYRWCHAR found[161] = {};
  const vyr::common::CursorParam names[] = {{DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 160}};
  const vyr::common::CursorParam columns[] = {{DB_CT_NSTRING, 159}};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareWithParams(inst, nullptr, kIndexNameSql, names);
  if (rc == 0) rc = cursor.readColumnsAs(columns);
  int marker = 1;
  for (const VYRWCHAR* v : {owner, table, column})
    if (rc == 0) rc = cursor.setWString(marker++, 0, v);
  if (rc == 0) rc = cursor.execute();
  if (rc == 0) rc = cursor.getWString(1, nullptr, found, 160);
  cursor.close();
  if (rc == QO_NO_MORE_ROWS) return QO_COLUMN_NOEXIST;
  if (rc == 0) *name = found;
  return rc;
}

int S_table_create_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                 const VYRWCHAR* given) {
  if (int rc = light_check_sql_names({table, column})) return rc;
  if (given && given[0])
    if (int rc = light_check_sql_name(given)) return rc;
  VYRWCHAR database[LIGHT_NAME_LEN] = {}, owner[LIGHT_NAME_LEN] = {}, name[LIGHT_TABLE_LEN] = {},
           col[LIGHT_COLUMN_LEN] = {};
  const std::u16string dotted = std::u16string(table) + u"." + column;
  if (int rc = light_parse_column_name(inst, dotted.c_str(), inst->current_user, database, owner, name, col)) return rc;
  std::u16string index = given && given[0] ? std::u16string(given) : std::u16string();
  if (index.empty())
    if (int rc = S_make_native_sidx_name(inst, owner, name, col, &index)) return rc;
  return run(inst, u" CREATE INDEX " + index + u" ON " + table + u" (" + column + u") INDEXTYPE IS RTREE");
}

// SELECT on the table's autoincrement sequence: a table without one has nothing to add.
int S_table_grant_sequence_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t with_grant_option,
                                  const VYRWCHAR* grantee) {
  VYRWCHAR owner[LIGHT_NAME_LEN] = {}, name[LIGHT_TABLE_LEN] = {}, sequence[32] = {};
  if (int rc = db_parse_table_name(inst, table, inst->current_user, nullptr, owner, name)) return rc;
  int32_t id = 0;
  if (int rc = db_table_get_id(inst, owner, name, &id)) return rc;
  db_make_aincr_sequence_name(id, sequence);
  std::u16string sql = u"GRANT SELECT ON " + std::u16string(owner) + u"." + sequence + u" TO " + grantee;
  if (with_grant_option) sql += u" WITH GRANT OPTION";
  const int rc = run(inst, sql);
  return rc == QO_TABLE_NOEXIST ? 0 : rc;
}

// The grantee's present rights on the table; the cached query is reset after.
int present_rights(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* grantee, int32_t* held) {
  const int rc = db_get_access_info_tableEx(inst, table, grantee, held);
  db_get_access_info_clear(inst);
  return rc;
}

}  // namespace

int db_table_grant_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, int32_t with_grant_option,
                          const VYRWCHAR* grantee) {
  if (int rc = light_check_sql_names({table, grantee})) return rc;
  int32_t held = 0;
  if (int rc = present_rights(inst, table, grantee, &held)) return rc;
  const int32_t wanted = mask & kRights & ~held;
  if (wanted == 0) return 0;
  if (int rc = light_table_grant_access(inst, table, wanted, with_grant_option, grantee)) return rc;
  if (wanted & kSelect) S_table_grant_sequence_access(inst, table, with_grant_option, grantee);
  vyr::light::db_instance_xerr_clear(inst);
  return 0;
}

int db_table_revoke_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee) {
  if (!(mask & kRights)) return QO_NOTHING_TO_REVOKE;
  if (int rc = light_check_sql_names({table, grantee})) return rc;
  int32_t held = 0;
  if (int rc = present_rights(inst, table, grantee, &held)) return rc;
  const int32_t taken = mask & kRights & held;
  if (taken == 0) return 0;
  return light_table_revoke_access(inst, table, taken, grantee);
}

}  // namespace vyr::altibase

using namespace vyr::altibase;

extern "C" {

int DB_table_create_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index, const VYRWCHAR* columns,
                          int32_t unique, const VYRWCHAR* /*keyword*/, int32_t kind) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  return light_table_create_index(inst, table, index, columns, unique, kind);
}

int DB_table_create_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t count, const DB_INDEX_DESC* indexes,
                            const VYRWCHAR* /*keyword*/, int32_t kind) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  return light_table_create_indexes(inst, table, count, indexes, kind);
}

// An index is named alone.
int DB_table_drop_index(DB_INSTANCE* inst, const VYRWCHAR* /*table*/, const VYRWCHAR* index) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  if (int rc = light_check_sql_names({index})) return rc;
  return run(inst, u"DROP INDEX " + std::u16string(index));
}

int DB_table_create_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  return S_table_create_spatial_index(inst, table, column, nullptr);
}

int DB_table_create_spatial_index_with_info(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                            const SPATIAL_INDEX_INFO* info) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  const int rc = S_table_create_spatial_index(inst, table, column, info ? info->index_name : nullptr);
  return rc == QO_INDEX_EXISTS ? 0 : rc;
}

int DB_table_drop_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  if (int rc = light_check_sql_names({table, column})) return rc;
  return vyr::light::db_drop_spatial_indexes(inst, table, column);
}

int DB_table_rebuild_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  if (int rc = light_check_sql_names({table, column})) return rc;
  std::u16string index;
  int rc = S_find_spatial_index(inst, table, column, &index);
  if (rc == 0) rc = vyr::light::db_drop_spatial_indexes(inst, table, column);
  if (rc == 0) rc = S_table_create_spatial_index(inst, table, column, index.c_str());
  return rc;
}

int DB_table_grant_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, int32_t with_grant_option,
                          const VYRWCHAR* grantee) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  return db_table_grant_access(inst, table, mask, with_grant_option, grantee);
}

int DB_table_revoke_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  return db_table_revoke_access(inst, table, mask, grantee);
}

int DB_view_drop(DB_INSTANCE* inst, const VYRWCHAR* view) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  return light_view_drop(inst, view, inst->current_user);
}

// The table stays renamed once the RENAME ran; its registered geometry columns follow it
// under the SRIDs they had.
int DB_table_rename(DB_INSTANCE* inst, const VYRWCHAR* old_name, const VYRWCHAR* new_name) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  if (int rc = light_check_sql_names({old_name, new_name})) return rc;
  DB_TABLE_METADATA old_m{}, new_m{};
  // Both names are split before anything runs: a refused one leaves the table as it is.
  if (int rc = db_parse_table_name(inst, old_name, inst->current_user, nullptr, old_m.owner, old_m.table_name))
    return rc;
  if (int rc = db_parse_table_name(inst, new_name, inst->current_user, nullptr, new_m.owner, new_m.table_name))
    return rc;
  if (int rc = S_table_describe_column_metadata(inst, &old_m)) {
    free_metadata(old_m);
    return rc;
  }
  int rc = run(inst, u"RENAME " + std::u16string(old_name) + u" TO " + new_name);
  if (rc != 0) {
    free_metadata(old_m);
    if (rc == QO_OBJECT_EXISTS || rc == QO_TABLE_NOEXIST || rc == QO_NO_PERMISSIONS) return rc;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_rename (%U,%U) Execute DDL Error (%d)\n", old_name,
                     new_name, inst->common.xerr.dbms_code);
    return QO_DB_IO_ERROR;
  }
  rc = S_table_describe_column_metadata(inst, &new_m);
  for (int32_t i = 0; rc == 0 && i < old_m.column_count; ++i) {
    const DB_COLUMN_METADATA& c = old_m.columns[i];
    if (c.column_type != DB_CT_SHAPE) continue;
    int32_t srid = 0;
    rc = S_get_srid_from_geom_cols(inst, old_m.owner, old_m.table_name, c.name, &srid);
    // A column the catalogue does not list stays unlisted; a listed one keeps its SRID.
    if (rc != 0 || srid == -999 || srid == 0) continue;
    for (int32_t j = 0; rc == 0 && j < new_m.column_count; ++j)
      if (MUB_wstrcmp(new_m.columns[j].name, c.name) == 0) rc = S_table_register_geocol(inst, new_m, j, srid);
  }
  free_metadata(new_m);
  if (rc == 0) S_table_delete_geocol_metadata(inst, old_m);
  free_metadata(old_m);
  return rc;
}

// The catalogue rows, the autoincrement objects and the table go together; inside the
// caller's own transaction the caller ends it.
int DB_table_drop(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  if (int rc = light_check_sql_names({table})) return rc;
  DB_TABLE_METADATA m{};
  if (int rc = db_parse_table_name(inst, table, inst->current_user, nullptr, m.owner, m.table_name)) return rc;
  const bool own_transaction = !inst->trans.user_trans_active;
  if (own_transaction) DB_trans_user_start(inst);
  VYRWCHAR full[LIGHT_OWNER_LEN + DB_METADATA_TABLE_LEN + 2] = {};
  DB_table_make_name(nullptr, m.owner, m.table_name, full);
  int rc = S_table_describe_column_metadata(inst, &m);
  if (rc == 0) rc = S_table_delete_geocol_metadata(inst, m);
  free_metadata(m);
  if (rc == 0) {
    S_table_drop_autoincrement(inst, full);
    vyr::light::db_instance_xerr_clear(inst);
    rc = run(inst, u"DROP TABLE " + std::u16string(full));
  }
  if (!own_transaction) return rc;
  if (rc != 0) {
    DB_trans_user_rollback(inst);
    return rc;
  }
  return DB_trans_user_commit(inst);
}

// One's own table is truncated; another owner's is emptied row by row.
int DB_table_truncate(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  if (int rc = light_check_sql_names({table})) return rc;
  VYRWCHAR owner[LIGHT_NAME_LEN] = {}, name[LIGHT_TABLE_LEN] = {};
  if (int rc = db_parse_table_name(inst, table, inst->current_user, nullptr, owner, name)) return rc;
  const bool own = MUB_wstrcasecmp(owner, inst->current_user) == 0;
  const int rc = run(inst, (own ? u"TRUNCATE TABLE " : u"DELETE FROM ") + std::u16string(table));
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // extern "C"
