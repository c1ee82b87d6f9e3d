// Table lists of DB2 read from its catalogue: the tables the connected user may read with
// their Spatial Extender columns, filtered by registration and content, and the tables a
// user may read or change. Users and their grantee names are bound.
#include "tables/db2_table_lists.h"

#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "statement/db2_grantees.h"
#include "tables/db2_table_grants.h"
#include "tables/db2_table_list_text.h"
#include "tables/db2_views.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/cli/tables/table_list_entries.h"
#include "vyr/cli/tables/table_lists.h"
#include "vyr/cli/tables/table_privileges.h"
#include "vyr/column_def.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// Both values go out through column_kind into the caller's kinds array: 5 for a table row that has
// an ST_ column, -1 for one that has none.
constexpr int32_t kSpatialKind = 5;
constexpr int32_t kNoSpatialKind = -1;
// Values of inst->registration_dba once dba_mask has asked. Any other value there means the
// question is still open.
constexpr int32_t kDbaYes = 2, kDbaNo = 1;

// The fragments from here on are bare conditions with no leading AND, so content_filter can join
// them with either AND or OR. col_name is null when the outer join found no ST_ column for the
// table.
const char16_t kNullColumn[] = u" col_name IS NULL ";
const char16_t kSpatialColumn[] = u" col_name IS NOT NULL ";
// Not the opposite of kUnregistered: a registry row with bit 1048576 set, say object_flags
// 1048584, meets neither condition, so its table drops out of both halves of the filter.
const char16_t kRegistered[] =
    u" (tab_owner,tab_name) IN (    SELECT owner,table_name    FROM vyr.table_registry    WHERE "
    u"SYSIBM.BITAND(object_flags, 1048576) = 0 ) ";
const char16_t kUnregistered[] = u" (tab_owner,tab_name) NOT IN (    SELECT owner,table_name    FROM vyr.table_registry ) ";
// The IS NOT NULL inside the subquery is essential. A single null in a NOT IN list keeps the
// condition from ever being true, and the listing would come back empty.
const char16_t kNoImvView[] =
    u" (tab_owner,tab_name) NOT IN (    SELECT owner,imv_view_name    FROM vyr.table_registry    WHERE imv_view_name IS "
    u"NOT NULL ) ";
// Drops tables with bit 8 set and bit 65536 clear: object_flags 8 is hidden, 65544 (65536 + 8)
// stays.
const char16_t kNoMvTable[] =
    u" (tab_owner,tab_name) NOT IN (    SELECT owner,table_name    FROM vyr.table_registry    WHERE "
    u"SYSIBM.BITAND(object_flags, 8) != 0    AND SYSIBM.BITAND(object_flags, 65536) = 0 ) ";
const char16_t kNoHistory[] =
    u" (tab_owner,tab_name) NOT IN (    SELECT owner,table_name    FROM vyr.table_registry    WHERE "
    u"SYSIBM.BITAND(object_flags, 1048576) != 0 ) ";

// A quoted name is only unquoted and keeps its case. A plain one is cut to 32 characters and
// uppercased in ASCII, so alice compares and binds as ALICE, the spelling the catalogue holds.
Text normal_user(const Text& user) {
  if (!user.empty() && user.front() == u'"') return db_unquote_identifier(user);
  Text out = user.substr(0, 32);
  for (char16_t& c : out) c = vyr::core::ascii_upper(c);
  return out;
}

// The filter the flags choose (its terms joined as the matrix says).
Text content_filter(bool sys, int32_t flags) {
  // DB_LIST_ALL overrides the other three flags. Without the engine's tables DB_LIST_REGISTERED
  // has no effect here, because there is no vyr.table_registry to query.
  const bool all = flags & DB_LIST_ALL, r = flags & DB_LIST_REGISTERED, x = flags & DB_LIST_NONSPATIAL,
             y = flags & DB_LIST_SPATIAL;
  const Text n = kNullColumn, s = kSpatialColumn, reg = kRegistered, unreg = kUnregistered;
  const Text no_imv = Text(u" AND ") + kNoImvView + u" ";
  if (all) return sys ? Text(u" AND ") + kNoMvTable + u" AND " + kNoHistory + u" " : Text();
  if (!sys) {
    if (x && y) return Text();
    if (x) return u" AND " + n + u" ";
    if (y) return u" AND " + s + u" ";
    return Text();
  }
  // Wherever unregistered tables are let in, no_imv follows, since the views named in
  // imv_view_name would otherwise pass as unregistered tables. The branch for DB_LIST_REGISTERED
  // alone can do without it.
  if (r && x && y) return u" AND ( ( " + reg + u" AND " + n + u" ) OR " + unreg + u" ) " + no_imv;
  if (r && x) return u" AND ( " + reg + u" OR " + unreg + u" ) AND " + n + u" " + no_imv;
  if (r && y) return u" AND ( ( " + reg + u" AND " + n + u" ) OR ( " + unreg + u" AND " + s + u" ) ) " + no_imv;
  if (r) return u" AND " + reg + u" AND " + n + u" ";
  if (x && y) return u" AND " + unreg + u" " + no_imv;
  if (x) return u" AND " + unreg + u" AND " + n + u" " + no_imv;
  if (y) return u" AND " + unreg + u" AND " + s + u" " + no_imv;
  return Text();
}

// ST_POINT gives 5. INTEGER, a type shorter than three characters or an empty one gives -1.
int32_t column_kind(std::u16string_view type) {
  return type.size() >= 3 && type.substr(0, 3) == u"ST_" ? kSpatialKind : kNoSpatialKind;
}
// Tested row by row after the query, on the table name alone; the owner plays no part.
bool content_listable(DB_INSTANCE* inst, const Text&, const Text& table) { return !db_table_name_is_internal(inst, table); }
Text as_listed(DB_INSTANCE*, const Text& owner) { return owner; }

// The failure as the extended error, and its line in the error log.
int list_failure(DB_INSTANCE* inst, const vyr::common::CursorError& e, const char* what) {
  // Whatever the native code was, the caller gets QO_DB_IO_ERROR and finds the detail in the
  // extended error, so the cursor's error must be read before the cursor goes away.
  db_instance_set_cursor_xerr(inst, e);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: %d, %s\n%s: %U\n", what, int(e.native), e.sqlstate, what,
                   e.message.c_str());
  return QO_DB_IO_ERROR;
}

int list_tables(DB_INSTANCE* inst, int32_t flags, int32_t* count, VYRWCHAR*** names, VYRWCHAR*** columns,
                int32_t** kinds) {
  db_instance_xerr_clear(inst);
  // Only registered tables were asked for, and a database without the engine's tables has none.
  // This is success with no rows, reached before any statement runs.
  if (!(flags & (DB_LIST_NONSPATIAL | DB_LIST_SPATIAL | DB_LIST_ALL)) && !inst->has_system_tables) return 0;
  const Text user = normal_user(vyr::core::wstr(inst->current_user));
  std::vector<Text> grantees;
  if (int rc = db_user_grantee_names(user.c_str(), &grantees)) return rc;
  // The order must follow the markers of db_table_list_tables_sql: definer, DBADM grantees, table
  // grantees, role member. For ALICE with the names G1 and ALICE that makes six values: ALICE, G1,
  // ALICE, G1, ALICE, ALICE.
  std::vector<Text> binds = {user};
  binds.insert(binds.end(), grantees.begin(), grantees.end());
  binds.insert(binds.end(), grantees.begin(), grantees.end());
  binds.push_back(user);
  const std::vector<vyr::common::CursorParam> params(binds.size(), {DB_CT_NSTRING, 128});
  vyr::odbc::CliCursor st;
  int rc = db2_primary_calls().prepare(
      st, inst, db_table_list_tables_sql(inst->has_system_tables, flags, grantees.size()), params, false);
  // Markers count from 1, the vector from 0. The first failure stops the binding and is carried in
  // rc past execute.
  for (size_t i = 0; rc == 0 && i < binds.size(); ++i) rc = st.setWString(int16_t(i + 1), 0, binds[i].c_str());
  if (rc == 0) rc = st.execute();
  const vyr::cli::TableContentPolicy policy{content_listable, as_listed, column_kind};
  // Takes the rc so far, so a failed prepare, bind or execute passes through here too and is
  // sorted out below.
  rc = vyr::cli::db_table_content_rows(policy, inst, st, rc, inst->database, true, names, columns, kinds, count);
  // Running out of memory is not a database error, so it goes back without touching the extended
  // error or the log.
  if (rc == 0 || rc == QO_OUT_OF_MEMORY) return rc;
  return list_failure(inst, st.lastError(), "DB_table_list_tables");
}

// Yields kPrivAll for a DBA and 0 for others. The answer stays on the instance, so a right granted
// or revoked later goes unnoticed here while the field keeps its value. A failed query leaves the
// field alone, and the next call asks again.
int dba_mask(DB_INSTANCE* inst, int32_t* mask) {
  if (inst->registration_dba != kDbaYes && inst->registration_dba != kDbaNo) {
    int32_t m = 0;
    if (int rc = db_user_get_dba_mask(inst, nullptr, &m)) return rc;
    inst->registration_dba = m ? kDbaYes : kDbaNo;
  }
  *mask = inst->registration_dba == kDbaYes ? vyr::cli::kPrivAll : 0;
  return 0;
}

int list_for_user(DB_INSTANCE* inst, int32_t mask, const VYRWCHAR* user_name, int32_t* count, VYRWCHAR*** out) {
  db_instance_xerr_clear(inst);
  int32_t dba = 0;
  if (int rc = dba_mask(inst, &dba)) return rc;
  // A DBA asking for any right gets the SELECT condition alone: a mask of update and delete no
  // longer adds UPDATEAUTH or DELETEAUTH. A mask of 0 stays 0 and adds no privilege condition.
  if (mask & dba) mask = vyr::cli::kPrivSelect;
  const Text current = normal_user(vyr::core::wstr(inst->current_user));
  // Null and empty both mean the connected user. Both names are normalised the same way before
  // they are compared, so alice asking about ALICE is not taken for another user.
  const Text user = user_name && user_name[0] ? normal_user(vyr::core::wstr(user_name)) : current;
  // Another user's groups are the system's to tell a DBADM only.
  if (user != current && dba == 0) return QO_NO_PERMISSIONS;
  std::vector<Text> grantees;
  if (int rc = db_user_grantee_names(user.c_str(), &grantees)) return rc;
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  const Db2TableListSql sql = db_table_list_sql(user, grantees, mask);
  const std::vector<vyr::common::CursorParam> params(sql.binds.size(), {DB_CT_NSTRING, 128});
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst, sql.text, params, false);
  // sql.binds was built next to the text and holds the user, the grantee names and the user again,
  // so the count and order of the markers are settled in one place.
  for (size_t i = 0; rc == 0 && i < sql.binds.size(); ++i) rc = st.setWString(int16_t(i + 1), 0, sql.binds[i].c_str());
  if (rc == 0) rc = st.execute();
  vyr::cli::ListedNames names;
  const Text database = vyr::core::wstr(inst->database);
  // The first row is read straight after execute, without a fetch. A break skips the fetch in the
  // loop header and so keeps its rc; continue goes through it.
  for (; rc == 0; rc = st.fetch()) {
    Text owner, table;
    bool null = false;
    if ((rc = calls.text(st, 1, &null, &owner)) != 0 || (rc = calls.text(st, 2, &null, &table)) != 0) break;
    // The statement does not exclude the DB2GSE schema, so its tables are dropped here.
    if (owner == u"DB2GSE" || db_table_name_is_internal(inst, table)) continue;
    if ((rc = names.append(database + u"." + owner + u"." + table)) != 0) break;
  }
  *count = names.count;
  *out = names.names;
  // Count and names are already handed out, whatever the outcome. End of rows is the normal way
  // out, also for an empty list. The commit runs after an out-of-memory too, but that code wins
  // over the commit's result.
  if (rc == QO_NO_MORE_ROWS || rc == QO_OUT_OF_MEMORY) {
    st.close();
    const int ended = DB_trans_def_commit(inst);
    return rc == QO_OUT_OF_MEMORY ? rc : ended;
  }
  return list_failure(inst, st.lastError(), "DB_table_list");
}

}  // namespace

// Must hold exactly kListedSystemTableCount names: one too many does not compile, one too few
// leaves a null pointer that both statements would append. The names are written into the SQL as
// literals, so they may contain no quote.
const char16_t* const kListedSystemTables[kListedSystemTableCount] = {
    u"COLUMN_REGISTRY", u"CURRENT_STATE_LINEAGE", u"DBTUNE", u"GCDRULES", u"LAYERS", u"LAYER_LOCKS",
    u"LINEAGES_MODIFIED", u"LOCATORS", u"METADATA", u"MVTABLES_MODIFIED", u"OBJECT_LOCKS", u"PROCESS_INFORMATION",
    u"RASTER_COLUMNS", u"SERVER_CONFIG", u"STATES", u"STATE_LINEAGES", u"STATE_LOCKS", u"TABLES_MODIFIED",
    u"TABLE_LOCKS", u"TABLE_REGISTRY", u"VERSION", u"VERSIONS", u"SPATIAL_REFERENCE_AUX"};

// The terms are joined with AND and test one SYSCAT.TABAUTH row. SELECT held through one group and
// UPDATE through another therefore does not satisfy a mask asking for both. A mask of 0 gives an
// empty text.
Text db_table_privilege_condition(int32_t mask) {
  Text out;
  const std::pair<int32_t, const char16_t*> columns[] = {
      {vyr::cli::kPrivSelect, u"SELECTAUTH"}, {vyr::cli::kPrivUpdate, u"UPDATEAUTH"},
      {vyr::cli::kPrivInsert, u"INSERTAUTH"}, {vyr::cli::kPrivDelete, u"DELETEAUTH"}};
  for (const auto& [bit, column] : columns)
    if (mask & bit) out += u" AND (" + Text(column) + u" = 'Y' OR " + column + u" = 'G') ";
  return out;
}

// 3 gives "?,?,?". Both statements put a comma beside the result, so a count of 0 would break
// their syntax; the name list needs at least one entry.
Text db_grantee_markers(size_t count) {
  Text out;
  for (size_t i = 0; i < count; ++i) out += i ? u",?" : u"?";
  return out;
}

// The inner SELECT unites the tables the user defined, or every table if one of its names or
// PUBLIC holds DBADM, with those it may read. The outer join then adds ST_ columns: a table with
// two gives two rows, one with none a single row with nulls.
Text db_table_list_tables_sql(bool sys, int32_t flags, size_t count) {
  const Text grantees = db_grantee_markers(count);
  Text sql =
      u" SELECT tab_owner , tab_name , col_name , col_type  FROM ( SELECT RTRIM(st.TABSCHEMA) , st.TABNAME          "
      u" FROM SYSCAT.TABLES st           WHERE ( st.DEFINER = ? OR EXISTS                 ( SELECT GRANTEE           "
      u"        FROM SYSCAT.DBAUTH                   WHERE DBADMAUTH = 'Y'                   AND GRANTEE IN ( "
      u"'PUBLIC' , " +
      grantees +
      u" ) ) )           UNION           SELECT RTRIM(st.TABSCHEMA) , st.TABNAME           FROM SYSCAT.TABLES st , "
      u"SYSCAT.TABAUTH sa           WHERE st.TABSCHEMA = sa.TABSCHEMA           AND st.TABNAME = sa.TABNAME          "
      u" AND sa.SELECTAUTH IN ('Y' , 'G')           AND ( sa.GRANTEE IN ( 'PUBLIC' , " +
      grantees +
      u" )             OR sa.GRANTEE IN (               SELECT sr.ROLENAME               FROM SYSCAT.ROLEAUTH sr      "
      u"         WHERE sr.GRANTEE = ? ) ) )           AS vt1 ( tab_owner , tab_name )         LEFT OUTER JOIN         "
      u"( SELECT RTRIM(sc.TABSCHEMA) , sc.TABNAME , sc.COLNAME, sc.TYPENAME           FROM SYSCAT.COLUMNS sc          "
      u" WHERE sc.TYPENAME LIKE 'ST\\_%' ESCAPE '\\' )           AS vt2 ( vt2_tab_owner , vt2_tab_name , col_name , col_type )     "
      u"    ON ( tab_owner = vt2_tab_owner AND tab_name = vt2_tab_name ) ";
  // Opens the WHERE unconditionally, so each piece appended after it can start with AND.
  sql += u" WHERE NOT ( tab_owner IN (    'DB2GSE',    'SYSCAT',    'SYSIBM',    'SYSIBMADM',    'SYSIBMTS',    "
         u"'SYSPUBLIC',    'SYSSTAT',    'SYSTOOLS',    'ST_INFORMTN_SCHEMA' ) )";
  if (sys) {
    sql += u" AND NOT ( tab_owner = 'VYR' AND tab_name  IN (";
    for (size_t i = 0; i < std::size(kListedSystemTables); ++i)
      sql += Text(i ? u"," : u"") + u"    '" + kListedSystemTables[i] + u"'";
    // Unlike the name list above, these patterns hide matching tables of every owner. The escaped
    // underscore is literal: VYR_A is hidden, VYRA is not.
    sql += u" ) )  AND NOT ( tab_name LIKE 'VYR\\_%' ESCAPE '\\' )  AND NOT ( tab_name LIKE 'KWX\\_%' ESCAPE '\\' )  AND NOT ( tab_name LIKE "
           u"'VYR\\_LOGFILE%' ESCAPE '\\' )  AND NOT ( tab_name LIKE 'VYR\\_LOGDATA%' ESCAPE '\\' )  AND NOT ( tab_name LIKE 'KEYSET\\_%' ESCAPE '\\' ) ";
  }
  sql += content_filter(sys, flags);
  // Sorts by owner, table and column, which keeps the rows of a table with several spatial columns
  // together. Without DB_LIST_SPATIAL the order is left to DB2.
  if (flags & DB_LIST_SPATIAL) sql += u" ORDER BY 1,2,3 ";
  return sql;
}

}  // namespace vyr::db2

extern "C" {

// The callback captures the arguments by reference, so it is valid only during this call.
int DB_table_list_tables(DB_INSTANCE* inst, int32_t flags, int32_t* count, VYRWCHAR*** names,
                         VYRWCHAR*** spatial_columns, int32_t** kinds) {
  return vyr::cli::db_table_list_tables_entry(inst, count, names, spatial_columns, kinds, [&] {
    return vyr::db2::list_tables(inst, flags, count, names, spatial_columns, kinds);
  });
}

// user is untyped in the interface but read as a VYRWCHAR string; null selects the connected user.
int DB_table_list(DB_INSTANCE* inst, int32_t mask, void* user, int32_t* count, VYRWCHAR*** names) {
  return vyr::cli::db_table_list_entry(inst, count, names, [&] {
    return vyr::db2::list_for_user(inst, mask, static_cast<const VYRWCHAR*>(user), count, names);
  });
}

}  // extern "C"
