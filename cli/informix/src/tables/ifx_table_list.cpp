// The tables a user may see on Informix: by content (with their spatial columns, by
// registration state) and by the privileges asked for, the DBMS's and the engine's own
// tables left out. The user is bound; the LIKE patterns escape "_", so a user's table
// whose name only resembles an engine table's is still listed.
#include "tables/ifx_table_list.h"

#include <cstdlib>
#include <new>
#include <string>

#include "catalog/ifx_primary_calls.h"
#include "catalog/ifx_spatial_columns.h"
#include "tables/ifx_table_metadata.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/cli/tables/table_list_entries.h"
#include "vyr/cli/tables/table_lists.h"
#include "vyr/cli/tables/table_privileges.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

constexpr int32_t kRegistered = 2, kWithoutSpatial = 4, kWithSpatial = 8, kHideVersioned = 0x20;

// The engine's own tables where its schema is in use.
constexpr char16_t kEngineTables[] =
    u"'column_registry', 'current_state_lineage', 'dbtune', 'gcdrules', 'layers', 'layer_locks', "
    u"'lineages_modified', 'locators', 'metadata', 'mvtables_modified', 'object_locks', 'process_information', "
    u"'raster_columns', 'server_config', 'states', 'state_lineages', 'state_locks', 'tables_modified', "
    u"'table_locks', 'table_registry', 'version', 'versions'";
constexpr char16_t kSpatialTables[] =
    u"'geometry_columns', 'spatial_references', 'spatial_references_expand', 'spatial_ref_sys', "
    u"'st_units_of_measure'";
constexpr char16_t kDbmsTables[] =
    u"'bld_registered', 'bldi_provided', 'bldi_required', 'btsfse_storage', 'etxfse_storage', 'etx_lists', "
    u"'qo_views', 'qo_metadatatable'";

// The predicates of the content listing.
constexpr char16_t kNoColumn[] = u" col_name IS NULL ";
constexpr char16_t kColumn[] = u" col_name IS NOT NULL ";
constexpr char16_t kRegisteredTable[] =
    u" tab_name IN (    SELECT table_name    FROM vyr.table_registry    WHERE BITAND(object_flags, 1048576) = 0 ) ";
constexpr char16_t kUnregistered[] = u" tab_name NOT IN (    SELECT table_name    FROM vyr.table_registry ) ";
constexpr char16_t kNoView[] =
    u" tab_name NOT IN (    SELECT imv_view_name    FROM vyr.table_registry    WHERE imv_view_name IS NOT NULL ) ";
constexpr char16_t kNotMultiversioned[] =
    u" tab_name NOT IN (    SELECT table_name    FROM vyr.table_registry    WHERE BITAND(object_flags, 8) = 8    "
    u"AND BITAND(object_flags, 65536) = 0 ) ";
constexpr char16_t kNotHistory[] =
    u" tab_name NOT IN (    SELECT table_name    FROM vyr.table_registry    WHERE BITAND(object_flags, 1048576) = "
    u"1048576 ) ";

// A registration's adds, deletes, id or lock table: A, D, I or L and digits only.
bool registration_table(const DB_INSTANCE* inst, const Text& table) {
  if (!inst->system_tables || table.size() < 2) return false;
  const char16_t first = table[0] | 0x20;
  if (first != u'a' && first != u'd' && first != u'i' && first != u'l') return false;
  for (size_t i = 1; i < table.size(); ++i)
    if (table[i] < u'0' || table[i] > u'9') return false;
  return true;
}

Text rtrim(Text s) {
  while (!s.empty() && s.back() == u' ') s.pop_back();
  return s;
}

Text content_predicates(const DB_INSTANCE* inst, int32_t flags) {
  const bool engine = inst->system_tables, without = flags & kWithoutSpatial, with = flags & kWithSpatial;
  const Text R = kRegisteredTable, N = kNoColumn, S = kColumn, U = kUnregistered, V = kNoView;
  Text p;
  if (!(flags & kHideVersioned)) {
    if (!engine) {
      if (with && !without) p = S;
      if (without && !with) p = N;
    } else if (flags & kRegistered) {
      if (with && without)
        p = u" ( ( " + R + u" AND " + N + u" ) OR " + U + u" ) AND " + V;
      else if (without)
        p = u" ( " + R + u" OR " + U + u" ) AND " + N + u" AND " + V;
      else if (with)
        p = u" ( ( " + R + u" AND " + N + u" ) OR ( " + U + u" AND " + S + u" ) ) AND " + V;
      else
        p = R + u" AND " + N;
    } else {
      if (with && without)
        p = U + u" AND " + V;
      else if (without)
        p = U + u" AND " + N + u" AND " + V;
      else if (with)
        p = U + u" AND " + S + u" AND " + V;
    }
  } else if (engine) {
    p = Text(kNotMultiversioned) + u" AND " + kNotHistory;
  }
  return p.empty() ? p : u" AND " + p;
}

}  // namespace

Text db_table_content_sql(const DB_INSTANCE* inst, int32_t flags) {
  Text sql =
      u" SELECT tab_owner , tab_name , col_name , col_type  FROM ( ( SELECT st.tabid , st.owner , st.tabname  FROM "
      u"informix.systables st  WHERE st.tabtype IN ( 'T' , 'V' )  AND ( st.owner = ?  OR EXISTS ( SELECT 1 FROM "
      u"informix.sysusers su  WHERE su.usertype = 'D'  AND su.username IN ( ? , 'public' ) ) )  UNION  SELECT "
      u"st.tabid , st.owner , st.tabname  FROM informix.systables st , informix.systabauth au  WHERE st.tabtype IN ( "
      u"'T' , 'V' )  AND au.tabid = st.tabid  AND UPPER(SUBSTR(au.tabauth, 1, 1)) = 'S'  AND ( au.grantee IN ( ? , "
      u"'public' )  OR au.grantee IN ( SELECT sr.rolename FROM informix.sysroleauth sr WHERE sr.grantee = ? ) ) ) "
      u"AS t ( tab_id , tab_owner , tab_name )  LEFT OUTER JOIN ( SELECT sc.tabid AS col_tabid , sc.colname AS "
      u"col_name , '6' AS col_type  FROM informix.syscolumns sc , informix.sysxtdtypes sx  WHERE sx.extended_id = "
      u"sc.extended_id  AND sx.name LIKE 'st\\_%' ESCAPE '\\' ) AS c  ON c.col_tabid = t.tab_id )  WHERE NOT ( tab_owner = "
      u"'informix'  AND ( tab_name LIKE 'sys%'  OR tab_name IN ( ";
  sql += Text(kDbmsTables) + u" ) ) )  AND NOT ( tab_owner = 'sqlj'  AND tab_name = 'retained_jars' )  AND NOT ( " +
         u"tab_owner = 'vyr'  AND tab_name IN ( " + kSpatialTables + u" ) ) ";
  if (inst->system_tables)
    sql += Text(u" AND NOT ( tab_owner = 'vyr'  AND tab_name IN ( ") + kEngineTables +
           u" ) )  AND tab_name NOT LIKE 'vyr\\_%' ESCAPE '\\'  AND tab_name NOT LIKE 'kwx\\_%' ESCAPE '\\'  AND tab_name NOT LIKE "
           u"'%vyr\\_logfile%' ESCAPE '\\'  AND tab_name NOT LIKE '%vyr\\_logdata%' ESCAPE '\\'  AND tab_name NOT LIKE 'keyset\\_%' ESCAPE '\\' ";
  sql += content_predicates(inst, flags);
  if (flags & kWithSpatial) sql += u" ORDER BY 1,2,3 ";
  return sql;
}

Text db_table_list_sql(int32_t mask) {
  Text filter;
  if (mask & vyr::cli::kPrivSelect) filter += u" AND (auth.tabauth like 'S%' or auth.tabauth like 's%') ";
  if (mask & vyr::cli::kPrivUpdate) filter += u" AND (auth.tabauth like '%U%' or auth.tabauth like '%u%') ";
  if (mask & vyr::cli::kPrivInsert) filter += u" AND (auth.tabauth like '%I%' or auth.tabauth like '%i%') ";
  if (mask & vyr::cli::kPrivDelete) filter += u" AND (auth.tabauth like '%D%' or auth.tabauth like '%d%') ";
  const Text excluded =
      Text(u" AND tabname NOT LIKE 'sys%' AND tabname NOT IN ( 'bld_registered', 'bldi_provided', 'bldi_required', "
           u"'qo_views', 'btsfse_storage', 'etxfse_storage', 'etx_lists', 'retained_jars' ) AND tabname NOT LIKE "
           u"'vyr\\_%' ESCAPE '\\' AND tabname NOT LIKE '%\\_vyr\\_logfiles' ESCAPE '\\' AND tabname NOT LIKE '%\\_vyr\\_logfile\\_data' ESCAPE '\\' AND "
           u"tabname NOT LIKE '%\\_vyr\\_logfile\\_id\\_generator' ESCAPE '\\' AND tabname NOT LIKE '%vyr\\_logdata%' ESCAPE '\\' AND tabname "
           u"NOT LIKE '%vyr\\_logfile\\_lid\\_gen' ESCAPE '\\' AND tabname NOT LIKE '%keyset\\_%' ESCAPE '\\' AND tabname NOT LIKE '%\\_evw' ESCAPE '\\' "
           u"AND NOT ( owner = 'vyr' AND tabname IN ( ") +
      kEngineTables + u", " + kSpatialTables + u" ) )";
  return u"SELECT distinct(OWNER), tabname FROM informix.systables tab where tab.tabtype != 'Q' AND tab.owner = ?" +
         excluded +
         u" UNION SELECT distinct(OWNER), tabname FROM informix.systables tab, informix.systabauth auth where "
         u"tab.tabtype != 'Q' AND auth.tabid = tab.tabid AND ( auth.grantee = ? OR auth.grantee = 'public' OR "
         u"auth.grantee IN ( SELECT rolename FROM informix.sysroleauth WHERE grantee = ? ) )" +
         filter + excluded;
}

int db_table_list_tables(DB_INSTANCE* inst, int32_t flags, int32_t* count, VYRWCHAR*** names, VYRWCHAR*** columns,
                         int32_t** kinds) {
  vyr_xerr_clear(&inst->common.xerr);
  if (!(flags & (kWithoutSpatial | kWithSpatial | kHideVersioned)) && !inst->system_tables) return 0;
  const Text user = vyr::core::wstr(inst->current_user);
  vyr::odbc::CliCursor cursor;
  int rc = db_catalog_query(inst, &cursor, db_table_content_sql(inst, flags), db_name_pairs(4),
                            [&](vyr::odbc::CliCursor* c) { return db_bind_names(c, {user, user, user, user}); });
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_list_tables: %d, %d\nDB_table_list_tables: %U\n", rc,
                     int(inst->common.xerr.dbms_code), inst->common.xerr.message);
    return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
  }
  static const vyr::cli::TableContentPolicy policy{
      [](DB_INSTANCE* i, const Text&, const Text& table) { return !registration_table(i, table); },
      [](DB_INSTANCE*, const Text& owner) { return rtrim(owner); },
      [](std::u16string_view type) { return type == u"6" ? int32_t{6} : int32_t{-1}; }};
  return vyr::cli::db_table_content_rows(policy, inst, cursor, rc, inst->current_database, true, names, columns, kinds,
                                         count);
}

int db_table_list(DB_INSTANCE* inst, int32_t mask, int32_t* count, VYRWCHAR*** names) {
  vyr_xerr_clear(&inst->common.xerr);
  if (!inst->dba_mask_known) {
    if (int rc = db_user_is_dba(inst, nullptr, &inst->dba_mask)) return rc;
    inst->dba_mask_known = 1;
  }
  // A DBA may change every table it can read.
  if (mask & inst->dba_mask) mask = vyr::cli::kPrivSelect;
  const Text user = vyr::core::wstr(inst->current_user);
  vyr::odbc::CliCursor cursor;
  int rc = db_catalog_query(inst, &cursor, db_table_list_sql(mask), db_name_pairs(3),
                            [&](vyr::odbc::CliCursor* c) { return db_bind_names(c, {user, user, user}); });
  vyr::cli::ListedNames listed;
  for (; rc == 0; rc = cursor.fetch()) {
    VYRWCHAR owner[130] = {}, table[130] = {};
    int ind = 0;
    if ((rc = cursor.getWString(1, &ind, owner, 130)) != 0 || (rc = cursor.getWString(2, &ind, table, 130)) != 0) break;
    const Text bare = rtrim(vyr::core::wstr(table));
    if (registration_table(inst, bare)) continue;
    const Text name = vyr::core::wstr(inst->current_database) + u":" + rtrim(vyr::core::wstr(owner)) + u"." + bare;
    if ((rc = listed.append(name)) != 0) break;
  }
  if (rc != QO_NO_MORE_ROWS) {
    listed.release();
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_list: %d, %d\nDB_table_list: %U\n", rc,
                     int(inst->common.xerr.dbms_code), inst->common.xerr.message);
    return rc == QO_OUT_OF_MEMORY || rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
  }
  *count = listed.count;
  *names = listed.names;
  return 0;
}

}  // namespace vyr::informix

extern "C" {

int DB_table_list_tables(DB_INSTANCE* inst, int32_t flags, int32_t* count, VYRWCHAR*** names,
                         VYRWCHAR*** spatial_columns, int32_t** kinds) {
  return vyr::cli::db_table_list_tables_entry(inst, count, names, spatial_columns, kinds, [&] {
    return vyr::informix::db_table_list_tables(inst, flags, count, names, spatial_columns, kinds);
  });
}

int DB_table_list(DB_INSTANCE* inst, int32_t mask, void*, int32_t* count, VYRWCHAR*** names) {
  return vyr::cli::db_table_list_entry(inst, count, names, [&] {
    return vyr::informix::db_table_list(inst, mask, count, names);
  });
}

}  // extern "C"
