/*
 * Works out which privileges a user holds on a table, as a mask of kPriv bits, and grants, revokes
 * and copies them. For the connected user the lookup goes from the cheapest answer to the dearest:
 * ownership by name, then database roles, then a permission query. That path shares state on the
 * instance: role_cache keeps the roles found per database, perm_caches lists temporary tables
 * filled with permissions, and permission_threshold decides when such a table is made. Permission
 * queries run inside an MssDatabaseVisit, entered before the statement is prepared and left after
 * its rows are read. The C functions at the end wrap these calls and turn std::bad_alloc into a
 * return code.
 */
#include "schema/mss_privileges.h"

#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "catalog/mss_database_visit.h"
#include "catalog/mss_dbms.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_primary_calls.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_cursor_values.h"
#include "connection/mss_errors.h"
#include "connection/mss_token.h"
#include "stream/mss_column_defs.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

// Names are equal when db_compare_names, which is given the instance, says so; a plain == would
// ignore its rules. Callers pass both names without delimiters.
bool same_part(DB_INSTANCE* inst, const Text& a, const Text& b) { return db_compare_names(inst, a.c_str(), b.c_str()) == 0; }

// A clock set on the instance takes precedence. The fallback is a steady clock, which does not
// jump when the system time is changed, but only the difference between two readings has a
// meaning.
int64_t clock_now_ms(DB_INSTANCE* inst) {
  if (inst->clock_ms) return inst->clock_ms(inst);
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Whether the owner's table exists: -37 when it does not.
int owner_table_exists(DB_INSTANCE* inst, const TableNameParts& p) {
  // The database is part of the object's name and cannot be a marker, so it is put into the text
  // as a bracketed identifier, while owner and table are bound. INFORMATION_SCHEMA.TABLES lists
  // views too, so a view also counts as existing.
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 160}};
  Text sql = u"SELECT COUNT(*) FROM " + db_bracket_identifier(db_bare_part(p.database)) +
             u".INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = ? AND TABLE_NAME = ?";
  int rc = db_cursor_prepare(st, inst, sql, params);
  if (rc == 0) rc = db_cursor_set_text(st, 1, db_bare_part(p.owner));
  if (rc == 0) rc = db_cursor_set_text(st, 2, db_bare_part(p.table));
  if (rc == 0) rc = st.execute();
  if (rc == QO_NO_MORE_ROWS) return QO_TABLE_NOEXIST;
  if (rc != 0) return rc;
  int64_t count = 0;
  bool null = false;
  if ((rc = db_cursor_int64(st, 1, &null, &count)) != 0) return rc;
  return count > 0 ? 0 : QO_TABLE_NOEXIST;
}

// The bits of one permission row: the four 0/1 columns on SQL Azure, else a permission name.
int32_t permission_row_bits(DB_INSTANCE* inst, vyr::odbc::CliCursor& cursor) {
  int32_t bits = 0;
  int null = 0;
  if (inst->azure) {
    // The order must follow the columns of the SQL Azure statement in single_table_query: select,
    // insert, update, delete. A row 1, 0, 1, 0 gives kPrivSelect | kPrivUpdate.
    static constexpr int32_t column_bits[] = {kPrivSelect, kPrivInsert, kPrivUpdate, kPrivDelete};
    for (int16_t i = 0; i < 4; ++i) {
      int32_t held = 0;
      // A column that cannot be read or is NULL adds no bit. HAS_PERMS_BY_NAME returns NULL when
      // the object name is not valid, so an unknown table ends as no privileges and not as an
      // error.
      if (cursor.getInt(i + 1, &null, &held) == 0 && null != vyr::common::kCursorNull && held == 1) bits |= column_bits[i];
    }
    return bits;
  }
  // Here a row names one privilege, so the full mask appears only when the caller joins the bits
  // of all rows. An unreadable or NULL name counts as 0.
  VYRWCHAR name[64] = {};
  if (cursor.getWString(1, &null, name, 64) == 0 && null != vyr::common::kCursorNull) bits = db_privilege_bit(vyr::core::wstr(name));
  return bits;
}

// The single-table permission statement: on the cache table, or asked of the DBMS.
Text single_table_query(DB_INSTANCE* inst, const Text& cache) {
  // The cache table holds rows for many tables, so this form filters by object id. It has a single
  // marker, whereas the SQL Azure form repeats the name in four; the lists of values in the caller
  // must follow these counts.
  if (!cache.empty()) return u"SELECT permission_name from " + cache + u" where object_id = object_id(?)";
  if (inst->azure)
    return u"select HAS_PERMS_BY_NAME(?,'OBJECT','SELECT') sel, HAS_PERMS_BY_NAME(?,'OBJECT','INSERT') isrt, "
           u"HAS_PERMS_BY_NAME(?,'OBJECT','UPDATE') upd, HAS_PERMS_BY_NAME(?,'OBJECT','DELETE') del";
  return u"select permission_name from  fn_my_permissions(?,'OBJECT')  where permission_name in "
         u"('SELECT','INSERT','DELETE','UPDATE') and  subentity_name = ''";
}

}  // namespace

int32_t db_permission_row_bits(DB_INSTANCE* inst, vyr::odbc::CliCursor& cursor) { return permission_row_bits(inst, cursor); }

// On 0 the cursor stands on the first row of whichever query ran, and the caller reads that row
// before it fetches. QO_NO_MORE_ROWS means the query ran and found nothing.
int db_prepexec_perm_query(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor& cursor, const Text& database,
                           const Text& user, const PermQuery& query) {
  // The threshold is in milliseconds. Below 0 cache tables are neither looked for nor made, at 0
  // one is made before the first query, and above 0 one is made only after a direct query has
  // proved slow.
  const int32_t threshold = inst->permission_threshold;
  Text cache = threshold >= 0 ? db_perm_cache_find(inst, database) : Text();
  bool timed = false;
  if (cache.empty() && inst->system_tables && !inst->azure && threshold >= 0) {
    if (threshold == 0) {
      // A failed creation turns the cache off for the instance, so later queries do not try again.
      // The cache name is still empty then, and the query runs directly below.
      if (db_perm_cache_create(inst, database, user, &cache) != 0) inst->permission_threshold = -1;
    } else {
      timed = true;
    }
  }
  // timeout_s: -1 leaves the statement's time-out as it is, 0 clears it.
  auto prepare_and_run = [&](const Text& sql, const std::vector<Text>& values, int32_t timeout_s) {
    std::vector<int32_t> pairs;
    // Each value gets its own type and size pair, all with the query's one size. The number of
    // values must equal the number of markers in the text.
    for (size_t i = 0; i < values.size(); ++i) pairs.insert(pairs.end(), {DB_CT_NSTRING, query.param_size});
    int rc = cursor.prepareWithParams(inst, stream, sql, int16_t(values.size()), pairs.data());
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_prepexec_perm_query SetSQLString error (%U).\n", sql.c_str());
      return rc;
    }
    for (size_t i = 0; i < values.size() && rc == 0; ++i) rc = cursor.setWString(int16_t(i + 1), 0, values[i].c_str());
    // The time-out is set between the prepare and the execute, so it applies to this run of the
    // statement.
    if (rc == 0 && timeout_s >= 0) rc = cursor.setQueryTimeout(timeout_s);
    if (rc == 0) rc = cursor.executeRowset(100);
    return rc;
  };
  if (!cache.empty()) return prepare_and_run(query.over_cache(cache), query.cache_values, -1);
  if (!timed) return prepare_and_run(query.direct, query.direct_values, -1);

  const int64_t started = clock_now_ms(inst);
  // The time-out takes whole seconds: a threshold of 2500 gives 2, and 400 gives 0, which is
  // raised to 1 because 0 would mean no limit. With 400, a query that takes 600 ms therefore
  // completes and is found slow by the clock check below.
  int rc = prepare_and_run(query.direct, query.direct_values, threshold / 1000 > 0 ? threshold / 1000 : 1);
  // Read at once, because the error record belongs to the instance and the statements that create
  // the cache table could replace it.
  const bool timed_out = rc == QO_DB_IO_ERROR && inst->common.xerr.dbms_code == kTimeoutDbmsCode;
  // An empty result is a completed query too and is timed like any other. Even a slow query
  // answers with its own rows; the cache made here serves later calls.
  if (rc == 0 || rc == QO_NO_MORE_ROWS) {
    // Slow: the next query of this database reads a cache table.
    if (clock_now_ms(inst) - started > threshold && db_perm_cache_create(inst, database, user, &cache) != 0)
      inst->permission_threshold = -1;
    return rc;
  }
  // Only a time-out is worth a second try. Any other failure is logged and returned as it is, and
  // the threshold stays unchanged.
  if (!timed_out) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_prepexec_perm_query Execute error (%U).\n",
                     query.direct.c_str());
    return rc;
  }
  // The timed-out statement is dropped first, since the same cursor is prepared again below.
  cursor.reset();
  // The 0 clears the limit set for the first attempt; otherwise the second run could be cut off in
  // the same way. If no cache table can be made, the direct query runs once more without a limit
  // and the cache is turned off for the instance.
  if (db_perm_cache_create(inst, database, user, &cache) == 0)
    return prepare_and_run(query.over_cache(cache), query.cache_values, 0);
  inst->permission_threshold = -1;
  return prepare_and_run(query.direct, query.direct_values, 0);
}

// Translates fixed database roles only. A role with another name gives 0, which changes nothing
// when masks are joined; what such a role was granted has to come from the permission rows. A
// member of both db_datareader and db_datawriter gets all four privileges from the two masks
// together.
int32_t db_role_privilege_mask(std::u16string_view role) {
  const Text r(role);
  if (vyr::core::wequal_nocase(r, u"db_owner")) return kPrivAll;
  if (vyr::core::wequal_nocase(r, u"db_datareader")) return kPrivSelect;
  if (vyr::core::wequal_nocase(r, u"db_datawriter")) return kPrivUpdate | kPrivInsert | kPrivDelete;
  return 0;
}

// The caller's text ends up inside statements, so each part is checked before it is bracketed
// again. On a failed check *sql_name is left untouched, although *parts has already been filled.
int db_table_sql_name(DB_INSTANCE* inst, const VYRWCHAR* table, std::u16string_view default_owner,
                      TableNameParts* parts, std::u16string* sql_name) {
  if (!table) return QO_INVALID_POINTER;
  const Text given = vyr::core::wstr(table);
  if (int rc = db_parse_table_name(inst, given, default_owner, true, parts)) return rc;
  // A delimited part must be one delimited identifier; an undelimited one a plain name.
  auto valid = [&](const Text& part) {
    if (part.empty()) return false;
    if (part.front() == u'[' || part.front() == u'"') {
      const char16_t closing = part.front() == u'[' ? u']' : u'"';
      if (part.size() < 2 || part.back() != closing) return false;
      // A closing character inside the part must be doubled. [a]]b] passes, because the pair at 2
      // and 3 is skipped as one; [a]b] fails at 2, where b follows.
      for (size_t i = 1; i + 1 < part.size(); ++i) {
        if (part[i] != closing) continue;
        // The bound keeps the final delimiter from serving as the second half of a pair: in [a]]
        // the character at 2 has only the final one after it, so the part is refused.
        if (i + 2 < part.size() && part[i + 1] == closing) ++i;
        else return false;
      }
      return true;
    }
    return DB_check_identifier(inst, part.c_str()) == 0;
  };
  // Owner and table must be present, while an empty database part is accepted.
  if (!valid(parts->owner) || !valid(parts->table) || (!parts->database.empty() && !valid(parts->database)))
    return QO_INVALID_NAME;
  // The owner's name: a statement that takes a database part has it from the caller.
  *sql_name = db_bracket_identifier(db_bare_part(parts->owner)) + u"." + db_bracket_identifier(db_bare_part(parts->table));
  return 0;
}

// The result is kept for each database, and nothing here refreshes it, so a role given after the
// first lookup does not show. *roles points into the instance's cache: the caller does not own it
// and must not hold it across a change of that cache.
int db_get_user_roles(DB_INSTANCE* inst, std::u16string_view database, int32_t* mask,
                      const std::vector<std::u16string>** roles) {
  const Text db(database);
  for (const MSS_DATABASE_ROLES& entry : inst->role_cache) {
    if (same_part(inst, entry.database, db)) {
      *mask = entry.mask;
      *roles = &entry.roles;
      return 0;
    }
  }
  // The entry is built apart and stored only at the end, so a failed read leaves nothing behind
  // and the next call asks again.
  MSS_DATABASE_ROLES entry{db, {}, 0};
  MssDatabaseVisit visit(inst);
  int rc = 0;
  if (visit.enter(db) == 0) {
    vyr::odbc::CliCursor cursor;
    // is_member tests the connected user in the current database, which is why the query must run
    // inside the visit.
    rc = cursor.prepareAndExecuteRowset(inst, nullptr,
                                        u"select distinct user_name(role_principal_id) from sys.database_role_members"
                                        u"       where is_member(user_name(role_principal_id)) = 1",
                                        inst->isolation_model == 1 ? kCursorPrimary : kCursorOwnTrans, 100);
    // The execute has already delivered the first row, so the body runs before the first fetch. A
    // role that cannot be read is skipped, and the loop goes on with the next one.
    for (; rc == 0; rc = cursor.fetch()) {
      VYRWCHAR role[130] = {};
      int null = 0;
      if (cursor.getWString(1, &null, role, 130) != 0 || null == vyr::common::kCursorNull) continue;
      entry.roles.push_back(vyr::core::wstr(role));
      entry.mask |= db_role_privilege_mask(entry.roles.back());
    }
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    // The visit is left even after a failed fetch. The read error is the one reported; an error on
    // leaving counts only when the read went well.
    int back = visit.leave();
    if (rc == 0) rc = back;
  }
  // A database that cannot be entered is remembered without roles.
  if (rc != 0) return rc;
  // The local entry is empty after the move, so both results are taken from the stored copy.
  inst->role_cache.push_back(std::move(entry));
  *mask = inst->role_cache.back().mask;
  *roles = &inst->role_cache.back().roles;
  return 0;
}

int db_split_in_current_database(DB_INSTANCE* inst, const VYRWCHAR* table, TableNameParts* parts, Text* sql_name) {
  if (int rc = db_table_sql_name(inst, table, db_current_user_name(inst), parts, sql_name)) return rc;
  const Text current = db_fold_part(inst, db_current_database_name(inst));
  if (!same_part(inst, db_bare_part(parts->database), db_bare_part(current))) return QO_INVALID_DATABASE;
  return 0;
}

namespace {

// A GRANT or REVOKE of the mask's privileges on a table of the current database.
int change_privileges(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee, bool grant,
                      bool with_grant_option) {
  // Arguments, name, database and mask are all checked before the statement is sent, so each of
  // these failures leaves the privileges as they were.
  if (!inst || !table || !grantee) return QO_INVALID_POINTER;
  TableNameParts parts;
  Text object;
  if (int rc = db_split_in_current_database(inst, table, &parts, &object)) return rc;
  const Text list = vyr::cli::db_privilege_list(mask, !grant);
  // A mask that yields no privilege name is refused, since a GRANT or REVOKE with an empty list is
  // not valid SQL.
  if (list.empty()) return QO_INVALID_PARAM_VALUE;
  return db_grant_revoke(inst, list, object, vyr::core::wstr(grantee), grant, with_grant_option);
}

}  // namespace

int db_table_grant(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, bool with_grant_option,
                   const VYRWCHAR* grantee) {
  return change_privileges(inst, table, mask, grantee, true, with_grant_option);
}

int db_table_revoke(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee) {
  return change_privileges(inst, table, mask, grantee, false, false);
}

// The user is also the default owner, so a bare table name means that user's own table. A caller
// who means another owner has to pass a qualified name, as DB_table_revoke_access does. Holding
// nothing gives 0 with an empty mask.
int db_table_get_grantee_privileges(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t* mask,
                                    bool explicit_only) {
  if (!inst || !user || !table || !mask) return QO_INVALID_POINTER;
  *mask = 0;
  TableNameParts p;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), vyr::core::wstr(user), true, &p)) return rc;
  if (!db_database_is_usable(inst, nullptr, p.database.c_str())) return QO_INVALID_DATABASE;
  const Text who = db_fold_part(inst, vyr::core::wstr(user));
  if (same_part(inst, db_bare_part(who), db_bare_part(p.owner))) {
    // An owner needs no permission rows, but the table must exist: otherwise QO_TABLE_NOEXIST is
    // returned and the mask stays 0.
    if (int rc = owner_table_exists(inst, p)) return rc;
    *mask = kPrivAll;
    return 0;
  }
  int32_t level = 0;
  if (int rc = db_get_server_version_level(inst, &level)) return rc;
  if (!explicit_only) {
    // On levels above 2 the cache tables are switched off for this one lookup by lowering the
    // threshold to -1. The old value has to be put back before the result is looked at, or the
    // instance would stay without them.
    const int32_t kept = inst->permission_threshold;
    if (level > 2) inst->permission_threshold = -1;
    int rc = db_table_get_privilege_mask(inst, nullptr, table, mask);
    inst->permission_threshold = kept;
    // The inner function reports an empty mask as an error; here it is a valid answer.
    if (rc == QO_NO_PERMISSIONS) rc = 0;
    return rc;
  }
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 160}};
  // Only rows that name the grantee are counted, so privileges that come through a role do not
  // appear. DISTINCT joins equal privileges given by several grantors.
  Text sql = u"SELECT DISTINCT PRIVILEGE_TYPE FROM " + db_bracket_identifier(db_bare_part(p.database)) +
             u".INFORMATION_SCHEMA.TABLE_PRIVILEGES WHERE GRANTEE = ? AND TABLE_SCHEMA = ? AND TABLE_NAME = ?";
  int rc = db_cursor_prepare(st, inst, sql, params);
  if (rc == 0) rc = db_cursor_set_text(st, 1, db_name_fold_case(inst, db_bare_part(vyr::core::wstr(user))));
  if (rc == 0) rc = db_cursor_set_text(st, 2, db_bare_part(p.owner));
  if (rc == 0) rc = db_cursor_set_text(st, 3, db_bare_part(p.table));
  // A failed prepare or bind is carried into the loop as rc, so the body is skipped and the code
  // is returned below. After a good execute the first row is read before any fetch.
  for (rc = rc == 0 ? st.execute() : rc; rc == 0; rc = st.fetch()) {
    Text privilege;
    bool null = false;
    if (db_cursor_text(st, 1, &null, &privilege) == 0 && !null) *mask |= db_privilege_bit(privilege);
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// Answers for the connected user. Owner and full role mask return early; otherwise the role bits
// are joined with those of the permission query. Unlike db_table_get_grantee_privileges, an empty
// result is QO_NO_PERMISSIONS.
int db_table_get_privilege_mask(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table, int32_t* mask) {
  if (!inst || !table || !mask) return QO_INVALID_POINTER;
  *mask = 0;
  const Text user = db_current_user_name(inst);
  TableNameParts p;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), user, true, &p)) return rc;
  // Ownership is decided by comparing names alone, without asking the DBMS about the table.
  if (same_part(inst, db_bare_part(p.owner), db_bare_part(db_fold_part(inst, user)))) {
    *mask = kPrivAll;
    return 0;
  }
  int32_t roles_mask = 0;
  const std::vector<Text>* roles = nullptr;
  // This call makes and ends its own visit, so it comes before the visit below is entered.
  if (int rc = db_get_user_roles(inst, db_bare_part(p.database), &roles_mask, &roles)) return rc;
  if (roles_mask == kPrivAll) {
    *mask = kPrivAll;
    return 0;
  }
  // The object name passed on holds owner and table only, so the DBMS resolves it in the current
  // database. The visit must last until the last row has been read.
  MssDatabaseVisit visit(inst);
  if (visit.enter(db_bare_part(p.database)) != 0) return QO_NO_PERMISSIONS;
  vyr::odbc::CliCursor cursor;
  const Text object = db_bare_part(p.owner) + u"." + db_bare_part(p.table);
  PermQuery query;
  query.direct = single_table_query(inst, Text());
  query.over_cache = [inst](const Text& cache) { return single_table_query(inst, cache); };
  // One value for each marker: the SQL Azure statement names the object four times, the other
  // direct form once. The cache form has a single marker.
  query.direct_values.assign(inst->azure ? 4 : 1, object);
  query.cache_values = {object};
  query.param_size = 193;
  int rc = db_prepexec_perm_query(inst, stream, cursor, db_bare_part(p.database), db_bare_part(user), query);
  int32_t bits = 0;
  for (; rc == 0; rc = cursor.fetch()) bits |= permission_row_bits(inst, cursor);
  // The statement is closed before the visit ends, so no open rows remain on it when the database
  // is changed back.
  cursor.reset();
  int back = visit.leave();
  // The loop ends with QO_NO_MORE_ROWS when all went well. A read error goes before an error on
  // leaving, and in both cases the mask stays 0, so bits from a partial read are not returned.
  if (rc != QO_NO_MORE_ROWS) return rc;
  if (back != 0) return back;
  *mask = roles_mask | bits;
  return *mask == 0 ? QO_NO_PERMISSIONS : 0;
}

// Works for a user given by name: the catalog is read for that user and the roles, because
// functions such as fn_my_permissions answer only for the session's own user.
int db_get_user_access_info_table(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t* mask) {
  if (!inst || !user || !table || !mask) return QO_INVALID_POINTER;
  *mask = 0;
  TableNameParts p;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), vyr::core::wstr(user), true, &p)) return rc;
  MssDatabaseVisit visit(inst);
  // A database that cannot be entered is an error, not an empty mask.
  if (int rc = visit.enter(db_bare_part(p.database))) return rc;
  const Text who = db_bare_part(vyr::core::wstr(user));
  // The list starts with the user and grows by each role the user is a direct member of. A
  // permission row counts when its grantee is in this list.
  std::vector<Text> principals{who};
  int32_t bits = 0;
  {
    // The inner block destroys this cursor before the second statement is prepared.
    vyr::odbc::CliCursor roles;
    const vyr::common::CursorParam one[] = {{DB_CT_NSTRING, 128}};
    int rc = db_cursor_prepare(roles, inst,
                               u"select distinct user_name(role_principal_id) from sys.database_role_members      "
                               u"where user_name(member_principal_id) = ?",
                               one);
    if (rc == 0) rc = db_cursor_set_text(roles, 1, who);
    for (rc = rc == 0 ? roles.execute() : rc; rc == 0; rc = roles.fetch()) {
      Text role;
      bool null = false;
      if (db_cursor_text(roles, 1, &null, &role) != 0 || null) continue;
      // Fixed roles have to be translated by name, because their built-in rights have no rows in
      // sys.database_permissions. The role also joins the list, so that rows granted to it are
      // found.
      bits |= db_role_privilege_mask(role);
      principals.push_back(role);
    }
    if (rc != QO_NO_MORE_ROWS) return rc;
  }
  vyr::odbc::CliCursor grants;
  const vyr::common::CursorParam one[] = {{DB_CT_NSTRING, 160}};
  // In sys.database_permissions, class 1 stands for objects and columns, and major_id is then the
  // object id. OBJECT_ID resolves the name in the visited database.
  const Text sql = u"select user_name(grantee_principal_id), state, permission_name  from sys.database_permissions "
                   u"where class = 1 AND major_id =   OBJECT_ID(?)";
  int rc = db_cursor_prepare(grants, inst, sql, one);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_get_user_access_info_table SetSQLString error (%U).\n",
                     sql.c_str());
    return rc;
  }
  rc = db_cursor_set_text(grants, 1, vyr::core::wstr(table));
  for (rc = rc == 0 ? grants.execute() : rc; rc == 0; rc = grants.fetch()) {
    Text grantee, state, permission;
    bool null = false;
    if (db_cursor_text(grants, 1, &null, &grantee) != 0 || null) continue;
    db_cursor_text(grants, 2, &null, &state);
    db_cursor_text(grants, 3, &null, &permission);
    bool ours = false;
    // Principals are compared without regard to case, so a name typed as Bob matches the catalog's
    // bob.
    for (const Text& principal : principals) ours = ours || vyr::core::wequal_nocase(principal, grantee);
    if (!ours) continue;
    const int32_t bit = db_privilege_bit(permission);
    if (state == u"D") bits &= ~bit;
    else if (state == u"G" || state == u"W") bits |= bit;
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  // Leaving is checked before the mask is handed over. The bits were gathered in a local, so every
  // error above leaves the caller's mask at 0.
  if ((rc = visit.leave()) != 0) return rc;
  *mask = bits;
  return bits == 0 ? QO_NO_PERMISSIONS : 0;
}

int db_table_copy_grants(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                         const std::vector<std::u16string>& targets, bool add_insert_delete, int32_t execute_mask) {
  if (!inst || !owner || !table) return QO_INVALID_POINTER;
  int32_t level = 0;
  if (int rc = db_get_server_version_level(inst, &level)) return rc;
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 160}};
  // Both statements return the grantee, the privilege name and a 0 or 1 for the grant option,
  // ordered by grantee. A single reader takes the rows of either one, so a change to the columns
  // must be made in both.
  const Text sql =
      level > 2 ? Text(u"SELECT GRANTEE, PRIVILEGE_TYPE,  case when IS_GRANTABLE = 'NO' then 0 else 1 end FROM  "
                       u"INFORMATION_SCHEMA.TABLE_PRIVILEGES WHERE TABLE_SCHEMA = ? AND  TABLE_NAME = ? ORDER BY GRANTEE")
                : Text(u"SELECT  user_name(p.uid) as grantee,convert(varchar(32),case action      when 193 then 'SELECT'   "
                       u"when 195 then 'INSERT'   when 196 then 'DELETE'      when 197 then 'UPDATE'   else 'REFERENCE'end) "
                       u",      case\twhen p.protecttype = 205 then 0 else 1\tend    FROM (dbo.sysobjects o  inner hash join "
                       u"dbo.sysprotects p on p.id = o.id)    WHERE (p.protecttype <> 206) AND p.action in (193,195,196,197) "
                       u"AND      0 != (permissions(o.id) &\t case p.action      when 193 then \t1 /*SELECT basebit on all "
                       u"columns\t*/      when 195 then \t8\t\t/*INSERT basebit */\t      when 196 then \t16\t\t/*DELETE "
                       u"basebit */      when 197 then \t2\t\t/*UPDATE basebit on all columns\t*/  end)      and o.uid = "
                       u"user_id(?) and o.name = ?    ORDER BY grantee");
  int rc = db_cursor_prepare(st, inst, sql, params);
  if (rc == 0) rc = db_cursor_set_text(st, 1, db_bare_part(vyr::core::wstr(owner)));
  if (rc == 0) rc = db_cursor_set_text(st, 2, vyr::core::wstr(table));
  if (rc != 0) return rc;
  // The callback captures nothing, so one policy can be kept for all calls; the instance comes
  // back as an argument. It always grants, and takes the grant option from each call.
  static const vyr::cli::CopyGrantsPolicy policy{
      [](DB_INSTANCE* in, std::u16string_view privileges, std::u16string_view target, std::u16string_view grantee,
         bool with_grant_option) { return db_grant_revoke(in, privileges, target, grantee, true, with_grant_option); }};
  // The cursor goes over prepared and bound but not yet executed, and it remains owned by this
  // function.
  return vyr::cli::db_table_copy_grants_run(db_primary_calls(), policy, inst, st, targets, add_insert_delete,
                                            execute_mask);
}

// Returns an empty text when no cache table fits, which the caller takes as a sign to ask the DBMS
// directly.
std::u16string db_perm_cache_find(DB_INSTANCE* inst, std::u16string_view database) {
  // Only the cache made last is used, and only under the session id that made it.
  if (inst->perm_caches.empty()) return Text();
  const MSS_PERM_CACHE& last = inst->perm_caches.back();
  const int32_t id = db_get_current_vyr_id(inst);
  // db_perm_cache_create numbers a table with the list's size plus one before it is added, so the
  // last entry carries the present size. With id 57 and two entries the prefix is
  // ##perm_cache_57_2_. The closing underscore keeps number 2 from matching a table numbered 21.
  const Text prefix = u"##perm_cache_" + vyr::core::widen(std::to_string(id)) + u"_" +
                      vyr::core::widen(std::to_string(inst->perm_caches.size())) + u"_";
  if (!same_part(inst, last.database, Text(database)) || last.table.compare(0, prefix.size(), prefix) != 0) return Text();
  return last.table;
}

int db_perm_cache_create(DB_INSTANCE* inst, std::u16string_view database, std::u16string_view user,
                         std::u16string* table) {
  // Cleared first, so that a failure leaves the name empty; db_prepexec_perm_query tests this name
  // and not only the return code.
  table->clear();
  const int32_t id = db_get_current_vyr_id(inst);
  const Text ids = vyr::core::widen(std::to_string(id)) + u"_" + vyr::core::widen(std::to_string(inst->perm_caches.size() + 1));
  // Global temporary tables are visible to every login: an unguessable suffix keeps
  // another session from making or filling this one before us.
  const Text suffix = vyr::core::widen(std::to_string(db_unguessable_token(inst)));
  const Text name = u"##perm_cache_" + ids + u"_" + suffix;
  const Text index = u"perm_cacheidx_" + ids + u"_" + suffix;
  // One statement text both fills the table and indexes it by object_id, the column
  // single_table_query searches. It covers the registered tables of the database except the user's
  // own, which the ownership check answers without a query.
  const Text sql = u"SELECT object_id(name) object_id ,registration_id,permission_name into " + name +
                   u"  FROM (select registration_id, owner + '.' + table_name name from " +
                   db_make_registration_table_name(inst) +
                   u"  WHERE database_name = ? AND owner != ?) o  cross apply fn_my_permissions(name,'OBJECT')  where "
                   u"permission_name in ('SELECT','INSERT','DELETE','UPDATE') and  subentity_name = ''  CREATE CLUSTERED "
                   u"INDEX " + index + u" on " + name + u"(object_id)";
  // fn_my_permissions resolves names in the current database, so the table must be filled while
  // the visit lasts. The ## prefix makes it a global temporary table of the server, still readable
  // after the visit.
  MssDatabaseVisit visit(inst);
  if (visit.enter(Text(database)) != 0) return QO_NO_PERMISSIONS;
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 32}};
  int rc = db_cursor_prepare(st, inst, sql, params);
  if (rc == 0) rc = db_cursor_set_text(st, 1, Text(database));
  if (rc == 0) rc = db_cursor_set_text(st, 2, Text(user));
  if (rc == 0) rc = st.execute();
  // The statement returns no rows, so this code means that it ran.
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  int back = visit.leave();
  if (rc == 0) rc = back;
  if (rc != 0) return rc;
  // Recorded only when both the statement and the return from the visit succeeded. A failed
  // attempt adds nothing to the list, so the next one uses the same number.
  inst->perm_caches.push_back(MSS_PERM_CACHE{Text(database), name});
  *table = name;
  return 0;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

// An exception must not cross the C interface, so running out of memory becomes a return code. The
// mask passes through db_grant_mask before it is used.
int DB_table_grant_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, int32_t with_grant_option,
                          const VYRWCHAR* grantee) {
  try {
    return db_table_grant(inst, table, vyr::cli::db_grant_mask(mask), with_grant_option != 0, grantee);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_revoke_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee) {
  try {
    static const vyr::cli::TableRevokePolicy policy{
        [](DB_INSTANCE* in, const VYRWCHAR* name, const VYRWCHAR* grantee, int32_t* held) {
          // The grantee's privileges on the table the connected user means by the name.
          TableNameParts p;
          if (int rc = db_parse_table_name(in, vyr::core::wstr(name), db_current_user_name(in), true, &p)) return rc;
          // The full name is needed because the function below takes the grantee as default owner:
          // without it, a bare table name would mean the grantee's own table and not that of the
          // connected user.
          const Text full = db_make_three_part_name(p.database, p.owner, p.table);
          // The true asks for explicit grants only, since a REVOKE on the table does not take away
          // what a role gives.
          return db_table_get_grantee_privileges(in, grantee, full.c_str(), held, true);
        },
        db_table_revoke};
    return vyr::cli::db_table_revoke_access(policy, inst, table, mask, grantee);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_get_permissions(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t* mask) {
  try {
    return db_table_get_grantee_privileges(inst, user, table, mask, false);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Reads the catalog for the named user through db_get_user_access_info_table, whereas
// DB_table_get_permissions goes through db_table_get_grantee_privileges. An owner gets the full
// mask once the table is known to exist.
int DB_table_get_user_permissions(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t* mask) {
  try {
    if (!inst || !user || !table || !mask) return QO_INVALID_POINTER;
    *mask = 0;
    TableNameParts p;
    if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), db_current_user_name(inst), true, &p)) return rc;
    if (!db_database_is_usable(inst, nullptr, p.database.c_str())) return QO_INVALID_DATABASE;
    const Text who = db_bare_part(db_fold_part(inst, vyr::core::wstr(user)));
    if (!same_part(inst, who, db_bare_part(p.owner))) {
      int rc = db_get_user_access_info_table(inst, user, table, mask);
      // Holding nothing is an answer; any other failure is reported as it is.
      return rc == QO_NO_PERMISSIONS ? 0 : rc;
    }
    if (int rc = owner_table_exists(inst, p)) return rc;
    *mask = kPrivAll;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_get_grantinfo_list(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, DB_GRANTINFO** list,
                                int32_t* count) {
  try {
    if (!inst || !owner || !table || !list || !count) return QO_INVALID_POINTER;
    static const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 160}};
    // The shared code receives the query with its parameter sizes, a function that strips the
    // owner's delimiters and a check of the table. The policy is static, so its lambdas may not
    // depend on this call's arguments.
    static const vyr::cli::GrantInfoPolicy policy{
        u"SELECT GRANTEE, PRIVILEGE_TYPE,  case when IS_GRANTABLE = 'NO' then 0 else 1 end FROM  "
        u"INFORMATION_SCHEMA.TABLE_PRIVILEGES WHERE TABLE_SCHEMA = ? AND  TABLE_NAME = ? ORDER BY GRANTEE",
        params, [](std::u16string_view owner) { return db_bare_part(Text(owner)); },
        [](DB_INSTANCE* in, const VYRWCHAR* owner, const VYRWCHAR* table) {
          TableNameParts p;
          Text object;
          Text name = vyr::core::wstr(owner) + u"." + vyr::core::wstr(table);
          // The name is validated and bracketed before it enters the probe's text, so a malformed
          // owner or table returns QO_INVALID_NAME without a statement.
          if (int rc = db_table_sql_name(in, name.c_str(), vyr::core::wstr(owner), &p, &object)) return rc;
          vyr::odbc::CliCursor probe;
          // The probe is only prepared, not executed, and its return code is the result of the
          // check.
          return db_cursor_prepare(probe, in, u"SELECT 1 from " + object);
        }};
    return vyr::cli::db_table_grantinfo_list(db_primary_calls(), policy, inst, owner, table, list, count);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
