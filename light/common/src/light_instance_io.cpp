// What every light build answers alike about its instance: the settings taken at
// initialisation, the users, the release, the DBMS's clock, the log-file switch and the
// fixed answers of the DBMS family; with the session-query and text-list helpers.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/light_instance.h"
#include "vyr/light/light_privileges.h"
#include "vyr/light/light_services.h"
#include "vyr/light/light_sref.h"
#include "vyr/common/sql_string.h"
#include "vyr/light/odbc/names.h"

using vyr::core::wcopy;
using vyr::core::wstr;

namespace vyr::light {

// The characters a session text is read with at least.
constexpr int32_t kSessionTextRead = 256;

// One value of the first row of a session query on a cursor of its own. A failure
// leaves the DBMS's diagnostic in the extended error.
int db_session_value(DB_INSTANCE* inst, const VYRWCHAR* sql, SQLSMALLINT c_type, void* buffer, SQLLEN length) {
  vyr_xerr_clear(&inst->common.xerr);
  // A text's length counts its units with the terminator; a longer value is read whole
  // and cut to what fits, as a read into the caller's buffer would cut it.
  const int32_t text_size = std::max<int32_t>(int32_t(length) - 1, kSessionTextRead);
  vyr::common::CursorParam column{};
  switch (c_type) {
    case SQL_C_SLONG: column = {DB_CT_INTEGER, 0}; break;
    case SQL_C_WCHAR: column = {DB_CT_NSTRING, text_size}; break;
    case SQL_C_CHAR: column = {DB_CT_STRING, text_size}; break;
    default: return QO_INVALID_DATA_TYPE;
  }
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, nullptr, sql);
  const bool prepared = rc == 0;
  if (rc == 0) rc = cursor.readColumnsAs(std::span(&column, 1));
  if (rc == 0) rc = cursor.execute();
  if (rc == 0 && c_type == SQL_C_SLONG) rc = cursor.getInt(1, nullptr, static_cast<int32_t*>(buffer));
  if (rc == 0 && c_type == SQL_C_WCHAR)
    rc = cursor.getWString(1, nullptr, static_cast<VYRWCHAR*>(buffer), size_t(length));
  if (rc == 0 && c_type == SQL_C_CHAR) rc = cursor.getString(1, nullptr, static_cast<char*>(buffer), size_t(length));
  cursor.close();
  if (rc != 0 && rc != QO_NO_MORE_ROWS && rc != QO_DB_CONNECTION_LOST && prepared) rc = QO_DB_IO_ERROR;
  return rc;
}

void db_dbms_rev(const char* dbms, char* suffix, char* build_date, char* build, char* release) {
  if (suffix) {
    suffix[0] = 0;
    std::strncat(suffix, dbms, DB_REV_LEN - 1);
  }
  if (build_date) std::snprintf(build_date, DB_REV_LEN, "%.24s", "Thu Dec 17 12:00:00 2026");
  if (build) std::snprintf(build, DB_REV_LEN, "Build %d", VYR_RELEASE_NUMBER);
  if (release) std::snprintf(release, DB_REV_LEN, "%d kwexstore", VYR_RELEASE_NUMBER);
}

void db_session_caches_init(DB_INSTANCE* inst) {
  inst->common.desc_cache.instance = inst;
  inst->common.desc_cache.user = inst->current_user;
  db_desc_cache_init(&inst->common.desc_cache);
}

void db_session_caches_free(DB_INSTANCE* inst) {
  db_desc_cache_free(&inst->common.desc_cache, inst->common.log);
  db_srid_cache_free(inst);
  db_string_pool_free(inst);
}

void db_instance_release_common(DB_INSTANCE* inst) {
  try {
    db_common_instance_release(inst);
  } catch (...) {
  }
}

void db_instance_end(DB_INSTANCE* inst) {
  db_access_query_clear(inst);
  db_disconnect(inst);
  db_srid_cache_free(inst);
  light_wipe(inst->password, LIGHT_PASSWORD_LEN);
  light_wipe(inst->password_key, LIGHT_PASSWORD_LEN);
  std::free(inst);
}

int db_instance_make(const VYRWCHAR* server, const VYRWCHAR* user, const VYRWCHAR* password,
                     const DB_INSTANCE_HOOKS* hooks, int32_t direct_connect, VYR_ERRLOG* log,
                     vyr::common::BackendServices* root, const LightSqlstateMap* sqlstates, DB_INSTANCE** out) {
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  auto* inst = static_cast<DB_INSTANCE*>(std::calloc(1, sizeof(DB_INSTANCE)));
  if (!inst) return QO_OUT_OF_MEMORY;
  *out = inst;  // from here on the caller closes it, also after a refusal
  db_common_instance_state_init(&inst->common);
  if (hooks) inst->common.hooks = *hooks;
  inst->common.log = log;
  inst->common.backend = root;
  inst->conn.sqlstate_map = sqlstates;
  inst->system_tables = 1;
  if (!direct_connect) return QO_FUNCTION_NOT_SUPPORTED;
  inst->system_tables = 0;
  // Names that do not fit are refused rather than cut: a cut name is another user.
  if (!vyr::core::wcopy_fit(inst->server, LIGHT_SERVER_LEN, wstr(server)) ||
      !vyr::core::wcopy_fit(inst->user, LIGHT_NAME_LEN, wstr(user)) ||
      !vyr::core::wcopy_fit(inst->password, LIGHT_PASSWORD_LEN, wstr(password)))
    return QO_INVALID_PARAM_VALUE;
  return 0;
}

int db_text_list_answer(const char* const* table, int32_t n, size_t units, int32_t* count, VYRWCHAR*** names) {
  *count = n;
  int rc = light_text_list(table, n, int32_t(units), names);
  if (rc != 0) *count = 0;
  return rc;
}

}  // namespace vyr::light

#define LIGHT_FAMILY "dbinstance_io"

extern "C" {

int DB_instance_init(DB_INSTANCE* inst, DB_SERVER_CONFIG* config) {
  if (!inst || !config) return QO_INVALID_POINTER;
  inst->server_config = config;
  return LIGHT_EXIT(inst, light_instance_init(inst, config, inst->system_tables));
}

int DB_instance_get_current_user(DB_INSTANCE* inst, VYRWCHAR* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  wcopy(out, LIGHT_NAME_LEN, inst->current_user);
  return LIGHT_EXIT(inst, 0);
}

// The database the engine's tables are in: the connection's own.
int DB_instance_get_admin_database(DB_INSTANCE* inst, VYRWCHAR* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  wcopy(out, LIGHT_NAME_LEN, inst->database_name);
  return LIGHT_EXIT(inst, 0);
}

int DB_instance_get_admin_user(DB_INSTANCE* inst, VYRWCHAR* out) {
  if (out) wcopy(out, LIGHT_NAME_LEN, u"vyr");
  return inst ? LIGHT_EXIT(inst, 0) : 0;
}

int DB_instance_user_is_vyr_admin(DB_INSTANCE* inst, const VYRWCHAR* name) {
  int is = light_user_is_admin(name);
  return inst ? LIGHT_EXIT(inst, is) : is;
}

int DB_instance_get_release(DB_INSTANCE* inst, RELEASE_RECORD* release) {
  if (!inst || !release) return QO_INVALID_POINTER;
  if (inst->system_tables) return LIGHT_EXIT(inst, QO_FUNCTION_NOT_SUPPORTED);
  std::memset(release, 0, sizeof *release);
  release->release = -1;
  return LIGHT_EXIT(inst, 0);
}

int DB_instance_get_real_user(DB_INSTANCE* inst, VYRWCHAR* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (inst->current_user[0]) {
    wcopy(out, LIGHT_NAME_LEN, inst->current_user);
    return LIGHT_EXIT(inst, 0);
  }
  if (int rc = light_read_session_user(inst, static_cast<vyr::light::LightServices&>(vyr::common::backend()).session_user_sql(),
                                       true, inst->current_user))
    return LIGHT_EXIT(inst, rc);
  wcopy(out, LIGHT_NAME_LEN, inst->current_user);
  return LIGHT_EXIT(inst, 0);
}

}  // extern "C"

#undef LIGHT_FAMILY
#define LIGHT_FAMILY "dbmisc_io"

extern "C" {

int DB_dbms_current_time(DB_INSTANCE* inst, int64_t* now) {
  if (!inst || !now) return QO_INVALID_POINTER;
  const auto& root = static_cast<vyr::light::LightServices&>(vyr::common::backend());
  return LIGHT_EXIT(inst, light_dbms_current_time(inst, root.current_time_sql(), now));
}

int DB_connection_is_dbms_ver_supported(DB_INSTANCE* inst) { return inst ? LIGHT_EXIT(inst, 0) : 0; }

int DB_row_lock_is_enable(const DB_REGINFO*, int32_t* code) {
  if (code) *code = QO_FUNCTION_NOT_SUPPORTED;
  return 0;
}

}  // extern "C"

#undef LIGHT_FAMILY
#define LIGHT_FAMILY "dblog_io"

extern "C" {


// Log files need the engine's tables: an instance the open refused has none to offer.
int DB_log_init(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  if (inst->system_tables) return LIGHT_EXIT(inst, QO_FUNCTION_NOT_SUPPORTED);
  return LIGHT_EXIT(inst, 0);
}

int DB_log_end(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  if (inst->system_tables) return LIGHT_EXIT(inst, QO_FUNCTION_NOT_SUPPORTED);
  return LIGHT_EXIT(inst, 0);
}

}  // extern "C"

#undef LIGHT_FAMILY  // the trace family of this file only
