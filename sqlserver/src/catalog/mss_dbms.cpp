/*
 * Answers questions about the connected SQL Server: its version level, case rule, databases,
 * administrative schema and the user's privileges. The version level, the case rule and the
 * current database are read from the server on first need and then kept on the DB_INSTANCE, so
 * later calls cost no query. Name comparisons follow the kept case rule and ignore case while it
 * is unread. DB_database_use moves the primary connection to another database and updates the kept
 * names with it. The extern "C" entry points build on the namespace's functions and turn away a
 * null instance before calling them.
 */
#include "catalog/mss_dbms.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "catalog/mss_procedures.h"
#include "connection/mss_exec.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

// Counts the terminator: names of up to 31 characters are listed, longer ones are left out of the
// database list.
constexpr size_t kDatabaseNameUnits = 32;
// The central "vyr" database serves instances from this major release on.
constexpr int32_t kCentralMajorRelease = 9;
constexpr size_t kMostRegisteredDatabases = 32767;
// The client's function ids are the slots; "NONE" where SQL Server has no such function.
const char16_t* const kFunctionNames[] = {
    u"UPPER",   u"LOWER",    u"CONCAT",   u"ASCII",      u"LEN",      u"NONE",     u"CHAR",         u"LTRIM",
    u"RTRIM",   u"SUBSTRING", u"NONE",    u"SOUNDEX",    u"REPLACE",  u"NONE",     u"CEILING",      u"FLOOR",
    u"ROUND",   u"LOG",      u"LOG10",    u"LOG",        u"MOD",      u"POWER",    u"SIGN",         u"TRUNC",
    u"NONE",    u"NONE",     u"NONE",     u"ASIN",       u"ACOS",     u"ATAN",     u"NONE",         u"SIN",
    u"COS",     u"TAN",      u"DATEPART", u"DATALENGTH", u"LOCATE",   u"ABS",      u"VAR",          u"STDEV",
    u"AVG",     u"COUNT",    u"MAX",      u"MIN",        u"SUM",      u"COALESCE", u"CONVERT",      u"CAST",
    u"CURRENT_USER", u"NONE", u"GETDATE", u"CURRENT_TIMESTAMP", u"STDEVP", u"STDEV", u"VARP",     u"VAR",
    u"NULLIF",  u"%",        u"_",        u"\"",         u"\"",       u"NONE",     u"NONE",         u"ESCAPE",
    u"",        u"+"};
// A missing or extra entry would shift every later name to another function id, so the table's
// length is pinned at compile time.
static_assert(std::size(kFunctionNames) == 66);
const char16_t* const kSystemDatabases[] = {u"master", u"tempdb", u"msdb", u"model", u"mssqlsystemresource"};

bool same_name(const std::u16string& a, const std::u16string& b, bool case_sensitive) {
  return case_sensitive ? a == b : vyr::core::wequal_nocase(a, b);
}

// Drops the return code: callers get a plain answer, and it is false unless the rule read is the
// case-sensitive one.
bool case_sensitive(DB_INSTANCE* inst) {
  int32_t sensitive = 0;
  db_get_case_sensitivity(inst, &sensitive);
  return sensitive == 1;
}

}  // namespace

int32_t db_version_level_of(const std::string& product_version) {
  int major = std::atoi(product_version.c_str());
  switch (major) {
    case 7: return 1;
    case 8: return 2;
    case 9: return 3;
    case 10: {
      int minor = 0, build = 0, revision = 0;
      std::sscanf(product_version.c_str(), "%d.%d.%d.%d", &major, &minor, &build, &revision);
      // Major 10 covers two levels, so the rest of the version decides: 10.50.1600.1 has minor 50
      // and gives 5, 10.0.1300.13 gives 4, and 10.0.1300.14 gives 5.
      if (minor != 0) return 5;
      return build < 1300 || (build == 1300 && revision <= 13) ? 4 : 5;
    }
    case 11: return 6;
    // Catches 12 and later, but also a text without a leading number, which atoi turns into 0.
    default: return 7;
  }
}

int db_get_server_version_level(DB_INSTANCE* inst, int32_t* level) {
  // Level 0 means not read yet. A failed query leaves it at 0, so the next call asks again, and
  // *level is then not written.
  if (inst->server_version_level == 0) {
    std::u16string text;
    int rc = db_query_text(inst, inst->primary, u"SELECT CONVERT(VARCHAR(128),SERVERPROPERTY('ProductVersion'))",
                           &text, nullptr);
    if (rc != 0) return rc;
    inst->server_version_level = db_version_level_of(vyr::core::narrow(text));
  }
  *level = inst->server_version_level;
  return 0;
}

int db_get_case_sensitivity(DB_INSTANCE* inst, int32_t* sensitive) {
  int rc = 0;
  if (inst->case_rule == 0) {
    // The probe spells SYSOBJECTS in capitals: where names are case-sensitive, the server does not
    // find the table, and that error is the answer. WHERE 0 = 1 keeps the query from returning
    // rows.
    std::u16string sql = u"SELECT 1 from " + vyr::core::wstr(inst->admin_database) + u".dbo.SYSOBJECTS WHERE 0 = 1";
    rc = db_execute_on(inst, inst->primary, sql, false);
    if (rc == QO_TABLE_NOEXIST) {
      inst->case_rule = 1;
      rc = 0;
    } else {
      inst->case_rule = 2;
    }
  }
  *sensitive = inst->case_rule == 1 ? 1 : 0;
  return rc;
}

int db_database_is_standalone(DB_INSTANCE* inst, const std::u16string& database) {
  std::u16string sql = u"SELECT count(*) FROM " + database + u"." + vyr::core::wstr(inst->admin_schema) +
                       u".VYR_table_registry where database_name != '" + db_sql_literal(database) + u"'";
  int32_t count = -1;
  int rc = db_fetch_int(inst, sql, &count);
  // A missing registry is an expected answer here, so its extended error must not linger on the
  // instance for a later caller to report.
  vyr_xerr_clear(&inst->common.xerr);
  if (rc == 0) return count == 0 ? 1 : 0;
  // Without a registry the names decide. With "vyr" as the administrative database, a database
  // "sales" gives 0 and "vyr" itself gives 1; with another administrative database the answer is
  // 1. Other errors give 0.
  if (rc == QO_TABLE_NOEXIST)
    return !vyr::core::wequal_nocase(vyr::core::wstr(inst->admin_database), u"vyr") ||
                   vyr::core::wequal_nocase(database, u"vyr")
               ? 1
               : 0;
  return 0;
}

// Tests equality only: 1 means different, not greater, so the result cannot be used for sorting.
// Only rule 1 compares exactly; a null instance or an unread rule ignores case.
int db_compare_names(const DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b) {
  std::u16string x = vyr::core::wstr(a), y = vyr::core::wstr(b);
  if (inst && inst->case_rule == 1) return x == y ? 0 : 1;
  return vyr::core::wequal_nocase(x, y) ? 0 : 1;
}

// Names shorter than the length are compared whole. With length 4, "VYR_a" and "VYR_b" are equal;
// "VYR" and "VYR_b" are not.
int db_name_ncompare(const DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b, size_t length) {
  std::u16string x = vyr::core::wstr(a).substr(0, length), y = vyr::core::wstr(b).substr(0, length);
  return db_compare_names(inst, x.c_str(), y.c_str());
}

// Two empty names are not equal here, unlike in db_compare_names, so an unset owner or user never
// matches.
int db_name_equal(const DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b) {
  if (!a || !a[0] || !b) return 0;
  if (vyr::core::wstr(a).size() != vyr::core::wstr(b).size()) return 0;
  return db_compare_names(inst, a, b) == 0 ? 1 : 0;
}

void db_instance_set_current_user(DB_INSTANCE* inst, const VYRWCHAR* name) {
  vyr::core::wcopy(inst->current_user, MSS_NAME_LEN, vyr::core::wstr(name));
}

void db_instance_set_current_database(DB_INSTANCE* inst, const VYRWCHAR* name) {
  vyr::core::wcopy(inst->current_database, MSS_NAME_LEN, vyr::core::wstr(name));
}

int db_get_login_name(DB_INSTANCE* inst, std::u16string* name) {
  return db_query_text(inst, nullptr, u"select SUSER_SNAME()", name, nullptr);
}

int db_check_owner_is_user(DB_INSTANCE* inst, const VYRWCHAR* owner, VYRWCHAR* user) {
  user[0] = 0;
  if (db_name_equal(inst, owner, inst->current_user) || db_name_equal(inst, owner, inst->admin_schema)) {
    // The connected user is handed back even when the owner matched the administrative schema
    // instead.
    vyr::core::wcopy(user, MSS_NAME_LEN, inst->current_user);
    return 0;
  }
  return QO_NOT_OWNER;
}

int db_find_admin_schema(DB_INSTANCE* inst, std::u16string* schema) {
  schema->clear();
  std::u16string sql = u"select TABLE_SCHEMA from " + vyr::core::wstr(inst->admin_database) +
                       u".INFORMATION_SCHEMA.TABLES where    TABLE_NAME = 'VYR_layers'";
  int rc = db_query_text(inst, nullptr, sql, schema, nullptr);
  if (rc == 0) {
    inst->installed = 1;  // the system tables are there: SERVER_CONFIG and the rest are read
    return 0;
  }
  // Until the instance is marked installed, any failure of the first query, not just an empty
  // result, falls back to the default schema and counts as success. Once it is marked, failures
  // are reported to the caller.
  if (!inst->installed) {
    *schema = u"vyr";
    vyr_xerr_clear(&inst->common.xerr);
    return 0;
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  // The remaining lookup reads a different database by a three-part name, so it is left out on
  // Azure.
  if (inst->azure) return QO_TABLE_NOEXIST;
  rc = db_query_text(inst, nullptr, u"select TABLE_SCHEMA from vyr.INFORMATION_SCHEMA.TABLES where      TABLE_NAME = 'layers'",
                     schema, nullptr);
  if (rc == QO_NO_MORE_ROWS) {
    schema->clear();
    return QO_TABLE_NOEXIST;
  }
  return rc;
}

int db_check_admin_database_conflict(DB_INSTANCE* inst) {
  // When the administrative database is itself the central one there is nothing to conflict with.
  if (inst->azure || db_compare_names(inst, inst->admin_database, u"vyr") == 0) return 0;
  const std::u16string central = u"vyr";
  int32_t major = 0;
  int rc = db_fetch_int(inst, u"SELECT MAJOR FROM " + central + u".vyr.VYR_version", &major);
  // No version table means there is no central installation to clash with. Other errors are passed
  // on, since the question then stays open.
  if (rc == QO_TABLE_NOEXIST) {
    vyr_xerr_clear(&inst->common.xerr);
    return 0;
  }
  if (rc != 0) return rc;
  // Tested before the registry is read, so an older central schema is refused whether or not this
  // database is registered in it.
  if (major < kCentralMajorRelease) return QO_DATASOURCE_UNUSABLE;
  // db_query_column fills a caller-owned array, so all the strings must exist beforehand; only the
  // first count of them hold names afterwards.
  std::vector<std::u16string> names(kMostRegisteredDatabases);
  size_t count = 0;
  rc = db_query_column(inst, nullptr, u"select distinct database_name from " + central + u".vyr.VYR_table_registry",
                       names.data(), &count, names.size());
  if (rc == QO_TABLE_NOEXIST) {
    vyr_xerr_clear(&inst->common.xerr);
    return 0;
  }
  if (rc != 0) return rc;
  for (size_t i = 0; i < count; ++i)
    if (db_compare_names(inst, names[i].c_str(), inst->admin_database) == 0) return QO_INVALID_DATABASE;
  return 0;
}

int db_record_session_context(DB_INSTANCE* inst, SQLHDBC connection) {
  std::u16string text;
  int rc = db_query_text(inst, connection, u"SELECT CAST (CONTEXT_INFO() AS NVARCHAR(38))", &text, nullptr);
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  auto& list = inst->session_contexts;
  // The old entry goes before the new one is inserted at the front, which keeps one entry per
  // connection. The loop must stop after erase, because the iterator is no longer valid.
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->first == connection) {
      list.erase(it);
      break;
    }
  list.insert(list.begin(), {connection, text});
  return 0;
}

int32_t db_get_current_vyr_id(const DB_INSTANCE* inst) {
  // -1 marks the absence of a proxy session; any other value, 0 included, takes precedence over
  // vyr_id.
  return inst->proxy_session_id != -1 ? inst->proxy_session_id : inst->vyr_id;
}

void db_set_connection_vyr_id(DB_INSTANCE* inst, int32_t id) { inst->vyr_id = id; }

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

namespace {

// The login's default database ("select dbname from sys.syslogins ..."), else the
// current one.
int default_database(DB_INSTANCE* inst, std::u16string* name) {
  *name = vyr::core::wstr(inst->current_database);
  // Azure keeps the current database as the answer and does not query the logins.
  if (inst->azure) return 0;
  std::u16string sql = u" select dbname from sys.syslogins where name =  N'" +
                       db_sql_literal(vyr::core::wstr(inst->login_name[0] ? inst->login_name : inst->current_user)) +
                       u"'";
  std::u16string value;
  bool null = false;
  int rc = db_query_text(inst, nullptr, sql, &value, &null);
  // A login without a row, such as one admitted through a Windows group, is no error: the current
  // database set above stands. The same holds for a null dbname.
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  // Cut to the 31 characters that DB_database_list accepts for a name.
  if (!null) *name = value.substr(0, 31);
  return 0;
}

}  // namespace

extern "C" {

int DB_dbms_get_id(void) { return VYR_DBMS_SQLSERVER; }

int DB_dbms_get_name(char* name) {
  if (!name) return QO_INVALID_POINTER;
  // Writes 11 bytes with the terminator; the caller's buffer must have room for them, as no size
  // is passed.
  std::strcpy(name, "SQL Server");
  return 0;
}

int DB_dbms_get_properties(void) { return kSqlServerProperties; }

int DB_dbms_get_function_name(int32_t* count, VYRWCHAR*** names) {
  // Cleared before the checks, so a caller that passes only count still finds 0 after the error.
  if (count) *count = 0;
  if (!count || !names) return QO_INVALID_PARAM_VALUE;
  std::vector<std::u16string> texts(std::begin(kFunctionNames), std::end(kFunctionNames));
  return db_wide_list_answer(texts, count, names);
}

int DB_dbms_get_nlsenv(char* name) {
  if (!name) return QO_INVALID_POINTER;
  // Needs 15 bytes in the caller's buffer, terminator included.
  std::strcpy(name, "VYR_SQLCHARSET");
  return 0;
}

int DB_connection_set_inline_cad(DB_INSTANCE* inst, int32_t value) {
  if (!inst) return QO_INVALID_POINTER;
  // The release read keeps the administrative release on the instance.
  RELEASE_RECORD release;
  if (inst->admin_release == 0)
    if (int rc = DB_instance_get_release(inst, &release)) return rc;
  // The release is checked whatever the value, so even 0 is refused at release 103005, and
  // inline_cad keeps its old setting; 103006 passes.
  if (inst->admin_release < kInlineCadRelease) return QO_UNSUPPORTED;
  inst->inline_cad = value;
  return 0;
}

int DB_connection_get_properties(DB_INSTANCE* inst, int32_t* bits) {
  if (!inst || !bits) return QO_INVALID_POINTER;
  *bits = inst->azure ? kAzureConnectionProperty : 0;
  return 0;
}

int DB_connection_is_dbms_ver_supported(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  int32_t level = 0;
  if (int rc = db_get_server_version_level(inst, &level)) return rc;
  // Levels 1 to 3 are major versions 7, 8 and 9, so support starts with 10.0 at level 4.
  return level <= 3 ? QO_DBMS_VERSION_UNSUPPORTED : 0;
}

// 0 when the connected user holds what installation and upgrade need, else -25; a query
// that fails counts as a missing privilege. With check_all 0 only SQL Azure is asked.
int DB_check_special_privileges(DB_INSTANCE* inst, int32_t check_all) {
  if (!inst) return QO_INVALID_POINTER;
  using vyr::core::wequal_nocase;
  using vyr::core::wstr;
  using vyr::sqlserver::db_fetch_int;
  int32_t answer = 0;
  if (!inst->azure) {
    // Outside Azure the tests go from cheap to costly: no check wanted, then the name sa, then the
    // sysadmin role, and last database ownership.
    if (!check_all) return 0;
    if (wequal_nocase(wstr(inst->current_user), u"sa")) return 0;
    if (db_fetch_int(inst, u"SELECT IS_SRVROLEMEMBER('sysadmin')", &answer) != 0) return QO_NO_PERMISSIONS;
    if (answer) return 0;
    // Membership in db_owner is considered only when the administrative schema is dbo; with
    // another schema, a user who is not sysadmin is refused here.
    if (!wequal_nocase(wstr(inst->admin_schema), u"dbo")) return QO_NO_PERMISSIONS;
    if (db_fetch_int(inst, u"SELECT IS_MEMBER('db_owner')", &answer) != 0) return QO_NO_PERMISSIONS;
    return answer ? 0 : QO_NO_PERMISSIONS;
  }
  // The user dbo skips the role queries, but with check_all 0 still has to pass the permission
  // test below.
  if (!wequal_nocase(wstr(inst->current_user), u"dbo")) {
    if (db_fetch_int(inst,
                     u"select count(*) from sys.database_role_members                 where "
                     u"user_name(member_principal_id) = 'dbo'                    and user_name() = 'vyr'",
                     &answer) != 0)
      return QO_NO_PERMISSIONS;
    if (answer == 0 &&
        (db_fetch_int(inst,
                      u"select count(*) from sys.database_role_members                    where "
                      u"user_name(role_principal_id) = 'db_owner'",
                      &answer) != 0 ||
         answer == 0))
      return QO_NO_PERMISSIONS;
  }
  if (check_all) return 0;
  const char16_t* sql = u"SELECT HAS_PERMS_BY_NAME(db_name(),'DATABASE','VIEW DATABASE STATE')";
  if (db_fetch_int(inst, sql, &answer) == 0 && answer) return 0;
  // Logs the statement both when the query failed and when the permission is absent, as the return
  // code is the same for the two.
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "SQL Stmt: <%U>\n", sql);
  return QO_NO_PERMISSIONS;
}

int DB_dbms_is_case_sensitive(DB_INSTANCE* inst) {
  if (!inst) return 0;
  return case_sensitive(inst) ? 1 : 0;
}

void DB_database_get_current(DB_INSTANCE* inst, VYRWCHAR* name) {
  if (!inst || !name) return;
  // Emptied first, so a failed query leaves an empty name rather than stale text; this function
  // has no return code to tell the caller.
  name[0] = 0;
  // Asks the server only while nothing is kept. Any switch of database must therefore go through
  // DB_database_use, or this goes on giving the old name.
  if (!inst->current_database[0]) {
    std::u16string value;
    int rc = db_query_text(inst, inst->primary, u"SELECT db_name()", &value, nullptr);
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "DB_database_get_current() Error(%d).\n", rc);
      return;
    }
    if (!value.empty()) vyr::core::wcopy(inst->current_database, MSS_NAME_LEN, value);
  }
  vyr::core::wcopy(name, MSS_NAME_LEN, inst->current_database);
}

int DB_database_list(DB_INSTANCE* inst, int32_t* count, VYRWCHAR*** names) {
  if (!inst || !count || !names) return QO_INVALID_POINTER;
  *count = 0;
  *names = nullptr;
  std::u16string fallback;
  if (int rc = default_database(inst, &fallback)) return rc;
  VYRWCHAR current[MSS_NAME_LEN];
  DB_database_get_current(inst, current);
  const char16_t* sql = inst->azure ? u"select name from sys.databases"
                                    : u"select name from sys.databases where has_dbaccess(name)=1";
  constexpr size_t kMostDatabases = 32767;
  std::vector<std::u16string> rows(64);
  size_t got = 0;
  int rc = 0;
  // An array that is too small shows up as QO_OUT_OF_MEMORY, and the query is repeated with four
  // times the room: 64, 256, 1024, 4096, 16384, then 65536. That last size is past the limit, so
  // the error is then returned.
  for (;;) {
    rc = db_query_column(inst, nullptr, sql, rows.data(), &got, rows.size());
    if (rc != QO_OUT_OF_MEMORY || rows.size() >= kMostDatabases) break;
    rows.resize(rows.size() * 4);
  }
  if (rc != 0) return rc;
  bool sensitive = case_sensitive(inst);
  std::u16string cur = vyr::core::wstr(current);
  std::vector<std::u16string> usable;
  for (size_t i = 0; i < got; ++i) {
    const std::u16string& n = rows[i];
    if (n.size() >= kDatabaseNameUnits) continue;
    bool system = false;
    for (const char16_t* s : kSystemDatabases) system = system || same_name(n, s, sensitive);
    // System databases are hidden, except the one the connection is on, so the current database
    // does not vanish from the list for being a system one.
    if (system && !same_name(n, cur, sensitive)) continue;
    usable.push_back(n);
  }
  std::vector<std::u16string> ordered =
      db_database_list_order(usable, cur, vyr::core::wstr(inst->admin_database), fallback, sensitive);
  return db_wide_list_answer(ordered, count, names);
}

int DB_database_use(DB_INSTANCE* inst, const VYRWCHAR* database) {
  if (!inst) return QO_INVALID_POINTER;
  std::u16string name = vyr::core::wstr(database);
  std::u16string use = u"use " + db_bracket_identifier(name);
  // Run on the primary connection, the same one DB_database_get_current asks. If it fails, the
  // kept names stay as they were and still match the connection.
  int rc = db_execute_on(inst, inst->primary, use, true);
  if (rc != 0) return rc;
  db_instance_set_current_database(inst, name.c_str());
  // A login can map to a different user in each database, so the kept user name is emptied rather
  // than carried over.
  db_instance_set_current_user(inst, nullptr);
  return 0;
}

// Takes no lock and reports success for any instance, null included.
int DB_instance_lock(DB_INSTANCE*) { return 0; }

}  // extern "C"
