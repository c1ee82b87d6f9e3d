// Opening, initialising, releasing and closing a SAP HANA instance, and the session
// accessors. An instance opens only for a caller in direct-connect mode.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vyr/backend_api.h"
#include "connection/hn_instance.h"
#include "instance/hn_services.h"
#include "catalog/hn_sref.h"
#include "vyr/common/backend.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/desc_cache_take_over.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/sql_string.h"
#include "vyr/core/errlog.h"
#include "vyr/core/format.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/odbc/names.h"

#define HN_FAMILY "dbinstance_io"

using vyr::core::wcopy;
using vyr::core::wstr;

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
    inst->common.backend = vyr::hana::services();
    inst->conn.sqlstate_map = &vyr::hana::sqlstate_rules();
    inst->system_tables = 1;
    if (!direct_connect) return QO_FUNCTION_NOT_SUPPORTED;
    inst->system_tables = 0;
    // Names that do not fit are refused rather than cut: a cut name is another user.
    if (!vyr::core::wcopy_fit(inst->server, HN_SERVER_LEN, wstr(server)) ||
        !vyr::core::wcopy_fit(inst->user, HN_NAME_LEN, wstr(user)) ||
        !vyr::core::wcopy_fit(inst->password, HN_PASSWORD_LEN, wstr(password))) {
      std::memset(inst->password, 0, sizeof inst->password);
      return QO_INVALID_PARAM_VALUE;
    }
    int rc = vyr::hana::db_connect(inst);
    if (rc != 0) return rc;
    rc = DB_instance_get_real_user(inst, inst->current_user);
    if (rc != 0) return HN_EXIT(inst, rc);
    wcopy(inst->schema_name, HN_NAME_LEN, inst->current_user);
    db_desc_cache_take_over(&inst->common.desc_cache, inst, inst->current_user);
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Current_Database  : %U\n", inst->database_name);
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Current_User      : %U\n", inst->current_user);
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_instance_init(DB_INSTANCE* inst, DB_SERVER_CONFIG* config) {
  if (!inst || !config) return QO_INVALID_POINTER;
  inst->server_config = config;
  return HN_EXIT(inst, light_instance_init(inst, config, inst->system_tables));
}

int DB_instance_close(DB_INSTANCE* inst) {
  if (!inst) return 0;
  try {
    db_common_instance_release(inst);
  } catch (...) {
  }
  vyr::hana::db_disconnect(inst);
  vyr::hana::db_wstr_slots_free(inst);
  vyr::hana::db_srid_cache_free(inst);
  std::free(inst);
  return 0;
}

int DB_connection_release(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  db_desc_cache_free(&inst->common.desc_cache, inst->common.log);
  vyr::hana::db_srid_cache_free(inst);
  db_string_pool_free(inst);
  return HN_EXIT(inst, db_commit_ddlsql(inst));
}

int DB_instance_test_server(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return HN_EXIT(inst, light_test_server(inst));
}

int DB_instance_get_current_user(DB_INSTANCE* inst, VYRWCHAR* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  wcopy(out, HN_NAME_LEN, inst->current_user);
  return HN_EXIT(inst, 0);
}

int DB_instance_user_is_vyr_admin(DB_INSTANCE* inst, const VYRWCHAR* name) {
  int is = light_user_is_admin(name);
  return inst ? HN_EXIT(inst, is) : is;
}

int DB_instance_get_real_user(DB_INSTANCE* inst, VYRWCHAR* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (inst->current_user[0]) {
    wcopy(out, HN_NAME_LEN, inst->current_user);
    return HN_EXIT(inst, 0);
  }
  if (int rc = light_read_session_user(inst, u"SELECT CURRENT_USER FROM DUMMY", false, inst->current_user)) return HN_EXIT(inst, rc);
  wcopy(out, HN_NAME_LEN, inst->current_user);
  return HN_EXIT(inst, 0);
}

int DB_dbms_get_rev(char* suffix, char* build_date, char* build, char* release) {
  if (suffix) {
    suffix[0] = 0;
    std::strncat(suffix, " for Hana ", DB_REV_LEN - 1);
  }
  if (build_date) std::snprintf(build_date, DB_REV_LEN, "%.24s", "Thu Dec 17 12:00:00 2026");
  if (build) std::snprintf(build, DB_REV_LEN, "Build %d", VYR_RELEASE_NUMBER);
  if (release) std::snprintf(release, DB_REV_LEN, "%d kwexstore", VYR_RELEASE_NUMBER);
  return 0;
}

int DB_server_config_read(DB_INSTANCE* inst, int32_t, DB_SERVER_CONFIG* config) {
  if (!config) return QO_INVALID_POINTER;
  light_server_config_defaults(config);
  if (!inst) return 0;
  return light_exit(inst, inst->system_tables ? QO_FUNCTION_NOT_SUPPORTED : 0, __func__, "dbsvr_config", __LINE__);
}

// The schema the connection works in: its user's, taken at the open.
int DB_instance_get_schema_name(DB_INSTANCE* inst, VYRWCHAR* name) {
  if (!inst || !name) return QO_INVALID_POINTER;
  wcopy(name, HN_NAME_LEN, inst->schema_name);
  return HN_EXIT(inst, 0);
}

}  // extern "C"

#undef HN_FAMILY  // the trace family of this file only
