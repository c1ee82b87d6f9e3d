// Opening, initialising, releasing and closing a Teradata instance, and the session
// accessors. An instance opens only for a caller in direct-connect mode.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "vyr/backend_api.h"
#include "connection/td_instance.h"
#include "catalog/td_privileges.h"
#include "catalog/td_sref.h"
#include "vyr/common/backend.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/sql_string.h"
#include "vyr/core/errlog.h"
#include "vyr/core/format.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/names.h"

#define TD_FAMILY "dbinstance_io"

using vyr::core::wcopy;
using vyr::core::wstr;

namespace {

constexpr int kLayerCacheSlots = 500;
// A quoted user name must still fit the 32 characters of the record.
constexpr size_t kLongestQuotableUser = 29;

// One value of the first row of a session query on a temporary wrapper. A failure
// leaves the wrapper's diagnostic in the extended error.
int session_value(DB_INSTANCE* inst, const char16_t* sql, SQLSMALLINT c_type, void* buffer, SQLLEN length) {
  vyr_xerr_clear(&inst->common.xerr);
  DB_CLI_STMT s;
  db_cli_init(inst, &s);
  int rc = db_cli_prepare_stmt(&s, sql);
  if (rc == 0) rc = db_cli_define_by_pos(&s, c_type, buffer, length, nullptr);
  if (rc == 0) rc = db_cli_execute_stmt(&s, 1);
  if (rc == 0) rc = db_cli_fetch(&s);
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    db_cli_set_instance_xerr(inst, &s);
    if (rc != QO_DB_CONNECTION_LOST && s.prepared) rc = QO_DB_IO_ERROR;
  }
  db_cli_free(&s);
  return rc;
}

int S_get_default_character_set_type(DB_INSTANCE* inst) {
  int32_t type = 0;
  int rc = session_value(inst, u" SELECT DefaultCharType  FROM dbc.UsersV u  WHERE u.UserName = CURRENT_USER",
                         SQL_C_SLONG, &type, sizeof type);
  inst->default_char_type = rc == 0 ? type : 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Default Char Set  : %d\n", inst->default_char_type);
  return TD_EXIT(inst, rc);
}

int S_get_session_mode(DB_INSTANCE* inst, char mode[2]) {
  mode[0] = mode[1] = 0;
  int rc = session_value(inst, u" SELECT Transaction_Mode  FROM dbc.SessionInfoX s  WHERE s.UserName = CURRENT_USER",
                         SQL_C_CHAR, mode, 2);
  if (rc != 0) mode[0] = 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Session Mode      : %s\n", mode);
  return TD_EXIT(inst, rc);
}

}  // namespace

extern "C" {

int DB_instance_open(const char*, const VYRWCHAR*, const VYRWCHAR* server, const VYRWCHAR* user,
                     const VYRWCHAR* password, DB_INSTANCE_HOOKS* hooks, int32_t direct_connect, DB_INSTANCE** out,
                     VYR_ERRLOG* log) {
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  auto* inst = static_cast<DB_INSTANCE*>(std::calloc(1, sizeof(DB_INSTANCE)));
  if (!inst) return QO_OUT_OF_MEMORY;
  *out = inst;  // from here on the caller closes it, also after a refusal
  try {
    db_common_instance_state_init(&inst->common);
    if (hooks) inst->common.hooks = *hooks;
    inst->common.log = log;
    inst->common.backend = vyr::teradata::services();
    inst->conn.sqlstate_map = &vyr::teradata::sqlstate_rules();
    inst->system_tables = 1;
    if (!direct_connect) return QO_FUNCTION_NOT_SUPPORTED;
    inst->system_tables = 0;
    // Names that do not fit are refused rather than cut: a cut name is another user.
    if (!vyr::core::wcopy_fit(inst->server, LIGHT_SERVER_LEN, wstr(server)) ||
        !vyr::core::wcopy_fit(inst->user, LIGHT_NAME_LEN, wstr(user)) ||
        !vyr::core::wcopy_fit(inst->password, LIGHT_PASSWORD_LEN, wstr(password)))
      return QO_INVALID_PARAM_VALUE;
    int rc = vyr::teradata::db_connect(inst);
    if (rc != 0) return rc;
    DB_instance_get_real_user(inst, inst->current_user);
    wcopy(inst->schema_name, LIGHT_NAME_LEN, inst->current_user);
    inst->common.desc_cache.instance = inst;
    inst->common.desc_cache.user = inst->current_user;
    db_desc_cache_init(&inst->common.desc_cache);
    S_get_default_character_set_type(inst);
    char mode[2];
    S_get_session_mode(inst, mode);
    if (std::strcmp(mode, "T") != 0) return TD_EXIT(inst, QO_DATASOURCE_UNUSABLE);
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Current_Database  : %U\n", inst->database_name);
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Current_User      : %U\n", inst->current_user);
    return TD_EXIT(inst, 0);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_instance_init(DB_INSTANCE* inst, DB_SERVER_CONFIG* config) {
  if (!inst || !config) return QO_INVALID_POINTER;
  inst->server_config = config;
  inst->common.hooks.autocommit = config->autocommit;
  if (config->autocommit != 0) {
    int rc = DB_trans_set_autocommit(inst, config->autocommit);
    if (rc != 0) return TD_EXIT(inst, rc);
  }
  inst->common.hooks.statecaching = config->statecaching;
  int rc = 0;
  if (!inst->system_tables)
    rc = db_layer_cache_init(inst, kLayerCacheSlots);
  else if (config->layer_cache_size != 0)
    rc = db_layer_cache_init(inst, config->layer_cache_size);
  if (rc != 0) return TD_EXIT(inst, rc);
  inst->common.hooks.instance_lock_off = SM_shared_info(nullptr, 29) == 2;
  return TD_EXIT(inst, 0);
}

int DB_instance_close(DB_INSTANCE* inst) {
  if (!inst) return 0;
  try {
    db_common_instance_release(inst);
  } catch (...) {
  }
  vyr::teradata::db_get_access_info_clear(inst);
  vyr::teradata::db_disconnect(inst);
  vyr::teradata::db_srid_cache_free(inst);
  std::free(inst);
  return 0;
}

int DB_connection_release(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  db_desc_cache_free(&inst->common.desc_cache, inst->common.log);
  vyr::teradata::db_srid_cache_free(inst);
  db_string_pool_free(inst);
  int rc = db_commit_ddlsql(inst);
  return TD_EXIT(inst, rc);
}

int DB_instance_test_server(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  int64_t now = 0;
  int rc = DB_dbms_current_time(inst, &now);
  if (rc == QO_DB_IO_ERROR)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error in testing server status (%d)\nError: << %U >>\n",
                     inst->common.xerr.dbms_code, inst->common.xerr.message);
  return TD_EXIT(inst, rc);
}

int DB_instance_get_current_user(DB_INSTANCE* inst, VYRWCHAR* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  wcopy(out, LIGHT_NAME_LEN, inst->current_user);
  return TD_EXIT(inst, 0);
}

int DB_instance_get_admin_user(DB_INSTANCE* inst, VYRWCHAR* out) {
  if (out) wcopy(out, LIGHT_NAME_LEN, u"vyr");
  return inst ? TD_EXIT(inst, 0) : 0;
}

int DB_instance_user_is_vyr_admin(DB_INSTANCE* inst, const VYRWCHAR* name) {
  int is = name && name[0] && vyr::core::wcasecmp(name, u"vyr") == 0 ? 1 : 0;
  return inst ? TD_EXIT(inst, is) : is;
}

int DB_instance_get_release(DB_INSTANCE* inst, RELEASE_RECORD* release) {
  if (!inst || !release) return QO_INVALID_POINTER;
  if (inst->system_tables) return TD_EXIT(inst, QO_FUNCTION_NOT_SUPPORTED);
  std::memset(release, 0, sizeof *release);
  release->release = -1;
  return TD_EXIT(inst, 0);
}

int DB_instance_get_real_user(DB_INSTANCE* inst, VYRWCHAR* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (inst->current_user[0]) {
    wcopy(out, LIGHT_NAME_LEN, inst->current_user);
    return TD_EXIT(inst, 0);
  }
  VYRWCHAR name[LIGHT_NAME_LEN] = {};
  DB_CLI_STMT s;
  db_cli_init(inst, &s);
  int rc = db_cli_prepare_stmt(&s, u"SELECT CURRENT_USER");
  if (rc == 0) rc = db_cli_define_by_pos(&s, SQL_C_WCHAR, name, LIGHT_NAME_LEN - 1, nullptr);
  if (rc == 0) rc = db_cli_execute_stmt(&s, 1);
  if (rc == 0) rc = db_cli_fetch(&s);
  if (rc != 0) {
    db_cli_set_instance_xerr(inst, &s);
    db_cli_free(&s);
    return TD_EXIT(inst, rc);
  }
  db_cli_free(&s);
  // Trailing blanks of a fixed-width name column are not part of the name.
  for (size_t n = vyr::core::wlen(name); n > 0 && name[n - 1] == u' '; --n) name[n - 1] = 0;
  wcopy(inst->current_user, LIGHT_NAME_LEN, name);
  if (db_identifier_needs_quotes(name)) {
    if (vyr::core::wlen(name) > kLongestQuotableUser) return TD_EXIT(inst, QO_FAILURE);
    std::u16string quoted = u"\"" + wstr(name) + u"\"";
    wcopy(inst->current_user, LIGHT_NAME_LEN, quoted);
  }
  wcopy(out, LIGHT_NAME_LEN, inst->current_user);
  return TD_EXIT(inst, 0);
}

int DB_dbms_get_rev(char* suffix, char* build_date, char* build, char* release) {
  if (suffix) {
    suffix[0] = 0;
    std::strncat(suffix, " for Teradata ", DB_REV_LEN - 1);
  }
  if (build_date) std::snprintf(build_date, DB_REV_LEN, "%.24s", "Thu Dec 17 12:00:00 2026");
  if (build) std::snprintf(build, DB_REV_LEN, "Build %d", VYR_RELEASE_NUMBER);
  if (release) std::snprintf(release, DB_REV_LEN, "%d kwexstore", VYR_RELEASE_NUMBER);
  return 0;
}

}  // extern "C"

#undef TD_FAMILY  // the trace family of this file only
