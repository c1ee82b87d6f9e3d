#include "catalog/mss_dbms.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalog/mss_procedures.h"
#include "connection/mss_exec.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

constexpr size_t kDatabaseNameUnits = 32;  // 64-byte entries
const char16_t* const kSystemDatabases[] = {u"master", u"tempdb", u"msdb", u"model", u"mssqlsystemresource"};

bool same_name(const std::u16string& a, const std::u16string& b, bool case_sensitive) {
  return case_sensitive ? a == b : vyr::core::wequal_nocase(a, b);
}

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
      if (minor != 0) return 5;
      return build < 1300 || (build == 1300 && revision <= 13) ? 4 : 5;
    }
    case 11: return 6;
    default: return 7;
  }
}

int db_get_server_version_level(DB_INSTANCE* inst, int32_t* level) {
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

std::vector<std::u16string> db_database_list_order(std::vector<std::u16string> list, const std::u16string& current,
                                                   const std::u16string& admin, const std::u16string& default_database,
                                                   bool sensitive) {
  if (list.empty()) return list;
  if (same_name(current, admin, sensitive)) list.push_back(admin);
  bool admin_placed = false, current_moved = false;
  for (size_t pos = 0; pos < list.size() && !(admin_placed && current_moved); ++pos) {
    if (!admin_placed && same_name(list[pos], admin, sensitive)) {
      std::u16string moved = list[pos];
      list.erase(list.begin() + static_cast<long>(pos));
      list.push_back(moved);
      admin_placed = true;
    }
    if (!current_moved && same_name(list[pos], current, sensitive)) {
      std::u16string moved = list[pos];
      list.erase(list.begin() + static_cast<long>(pos));
      list.insert(list.begin(), moved);
      current_moved = true;
    }
  }
  list.insert(list.end() - 1, default_database);
  return list;
}

int db_get_case_sensitivity(DB_INSTANCE* inst, int32_t* sensitive) {
  int rc = 0;
  if (inst->case_rule == 0) {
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
  vyr_xerr_clear(&inst->common.xerr);
  if (rc == 0) return count == 0 ? 1 : 0;
  if (rc == QO_TABLE_NOEXIST)
    return !vyr::core::wequal_nocase(vyr::core::wstr(inst->admin_database), u"vyr") ||
                   vyr::core::wequal_nocase(database, u"vyr")
               ? 1
               : 0;
  return 0;
}

int db_compare_names(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b) {
  std::u16string x = vyr::core::wstr(a), y = vyr::core::wstr(b);
  if (inst && inst->case_rule == 1) return x == y ? 0 : 1;
  return vyr::core::wequal_nocase(x, y) ? 0 : 1;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

namespace {

// The login's default database ("select dbname from sys.syslogins ..."), else the
// current one.
int default_database(DB_INSTANCE* inst, std::u16string* name) {
  *name = vyr::core::wstr(inst->current_database);
  if (inst->azure) return 0;
  std::u16string sql = u" select dbname from sys.syslogins where name =  N'" +
                       db_sql_literal(vyr::core::wstr(inst->login_name[0] ? inst->login_name : inst->current_user)) +
                       u"'";
  std::u16string value;
  bool null = false;
  int rc = db_query_text(inst, nullptr, sql, &value, &null);
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  if (!null) *name = value.substr(0, 31);
  return 0;
}

}  // namespace

extern "C" {

int DB_dbms_get_id(void) { return VYR_DBMS_SQLSERVER; }

int DB_dbms_get_name(char* name) {
  if (!name) return QO_INVALID_POINTER;
  std::strcpy(name, "SQL Server");
  return 0;
}

int DB_dbms_get_properties(void) { return kSqlServerProperties; }

int DB_connection_get_properties(DB_INSTANCE* inst, int32_t* bits) {
  if (!inst || !bits) return QO_INVALID_POINTER;
  *bits = inst->azure ? kAzureConnectionProperty : 0;
  return 0;
}

int DB_connection_get_pagination_support(DB_INSTANCE* inst, int32_t* value) {
  if (!inst || !value) return QO_INVALID_POINTER;
  if (inst->server_version_level >= kPaginationLevel) {
    *value = kPaginationLevel;
    return 0;
  }
  *value = 0;
  return QO_OPERATION_NOT_AVAILABLE;
}

int DB_connection_get_pagination_clause(DB_INSTANCE* inst, const VYRWCHAR* query, VYRWCHAR* out, int32_t) {
  if (!inst || !query || !out) return QO_INVALID_POINTER;
  out[0] = 0;
  if (inst->server_version_level < kPaginationLevel) return QO_OPERATION_NOT_AVAILABLE;
  std::u16string text = vyr::core::wstr(query) + std::u16string(kPaginationClause);
  vyr::core::wcopy(out, DB_TEXT_OUT_LEN, text);
  return 0;
}

int DB_connection_is_dbms_ver_supported(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  int32_t level = 0;
  if (int rc = db_get_server_version_level(inst, &level)) return rc;
  return level <= 3 ? QO_DBMS_VERSION_UNSUPPORTED : 0;
}

int DB_dbms_is_case_sensitive(DB_INSTANCE* inst) {
  if (!inst) return 0;
  return case_sensitive(inst) ? 1 : 0;
}

void DB_database_get_current(DB_INSTANCE* inst, VYRWCHAR* name) {
  if (!inst || !name) return;
  name[0] = 0;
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
    if (system && !same_name(n, cur, sensitive)) continue;
    usable.push_back(n);
  }
  std::vector<std::u16string> ordered =
      db_database_list_order(usable, cur, vyr::core::wstr(inst->admin_database), fallback, sensitive);
  if (ordered.empty()) return 0;
  auto** out = static_cast<VYRWCHAR**>(std::calloc(ordered.size(), sizeof(VYRWCHAR*)));
  if (!out) return QO_OUT_OF_MEMORY;
  for (size_t i = 0; i < ordered.size(); ++i) {
    out[i] = static_cast<VYRWCHAR*>(std::calloc(kDatabaseNameUnits, sizeof(VYRWCHAR)));
    if (!out[i]) {
      for (size_t j = 0; j < i; ++j) std::free(out[j]);
      std::free(out);
      return QO_OUT_OF_MEMORY;
    }
    vyr::core::wcopy(out[i], kDatabaseNameUnits, ordered[i]);
  }
  *count = static_cast<int32_t>(ordered.size());
  *names = out;
  return 0;
}

int DB_database_use(DB_INSTANCE* inst, const VYRWCHAR* database) {
  if (!inst) return QO_INVALID_POINTER;
  std::u16string name = vyr::core::wstr(database);
  std::u16string use = u"use " + db_bracket_identifier(name);
  int rc = db_execute_on(inst, inst->primary, use, true);
  if (rc != 0) return rc;
  vyr::core::wcopy(inst->current_database, MSS_NAME_LEN, name);
  inst->current_user[0] = 0;
  return 0;
}

int DB_instance_lock(DB_INSTANCE*) { return 0; }

// The fixed revision texts of this release of the back-end; each buffer holds DB_REV_LEN
// bytes.
int DB_dbms_get_rev(char* suffix, char* date, char* build, char* release_text) {
  if (suffix) std::strcpy(suffix, " for SQL Server");
  if (date) std::strcpy(date, "Wed Jan 20 10:01:53  2016");
  if (build) std::strcpy(build, "Build 2520");
  if (release_text) std::strcpy(release_text, "10.3.1 kwexstore");
  return 0;
}

}  // extern "C"
