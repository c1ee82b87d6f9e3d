// Opening, initialising, releasing and closing a Teradata instance, and the session
// accessors. An instance opens only for a caller in direct-connect mode.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "vyr/backend_api.h"
#include "connection/td_instance.h"
#include "instance/td_services.h"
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
#include "vyr/light/odbc/light_session.h"
#include "vyr/light/odbc/names.h"

#define TD_FAMILY "dbinstance_io"

using vyr::core::wcopy;
using vyr::core::wstr;

namespace {

int S_get_default_character_set_type(DB_INSTANCE* inst) {
  int32_t type = 0;
  int rc = vyr::light::db_session_value(inst, u" SELECT DefaultCharType  FROM dbc.UsersV u  WHERE u.UserName = CURRENT_USER",
                         SQL_C_SLONG, &type, sizeof type);
  inst->default_char_type = rc == 0 ? type : 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Default Char Set  : %d\n", inst->default_char_type);
  return TD_EXIT(inst, rc);
}

int S_get_session_mode(DB_INSTANCE* inst, char mode[2]) {
  mode[0] = mode[1] = 0;
  int rc = vyr::light::db_session_value(inst, u" SELECT Transaction_Mode  FROM dbc.SessionInfoX s  WHERE s.UserName = CURRENT_USER",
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
  DB_INSTANCE* inst = nullptr;
  try {
    if (int rc = vyr::light::db_instance_make(server, user, password, hooks, direct_connect, log,
                                              vyr::teradata::services(), &vyr::teradata::sqlstate_rules(), out))
      return rc;
    inst = *out;
    int rc = vyr::teradata::db_connect(inst);
    if (rc != 0) return rc;
    DB_instance_get_real_user(inst, inst->current_user);
    wcopy(inst->schema_name, LIGHT_NAME_LEN, inst->current_user);
    vyr::light::db_session_caches_init(inst);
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

int DB_instance_close(DB_INSTANCE* inst) {
  if (!inst) return 0;
  vyr::light::db_instance_release_common(inst);
  vyr::teradata::db_get_access_info_clear(inst);
  vyr::light::db_instance_end(inst);
  return 0;
}

int DB_connection_release(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_session_caches_free(inst);
  int rc = db_commit_ddlsql(inst);
  return TD_EXIT(inst, rc);
}

int DB_instance_test_server(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return TD_EXIT(inst, light_test_server(inst));
}

// The schema the connection works in: its user's, taken at the open.
int DB_instance_get_schema_name(DB_INSTANCE* inst, VYRWCHAR* name) {
  if (!inst || !name) return QO_INVALID_POINTER;
  wcopy(name, LIGHT_NAME_LEN, inst->schema_name);
  return TD_EXIT(inst, 0);
}

}  // extern "C"

#undef TD_FAMILY  // the trace family of this file only
