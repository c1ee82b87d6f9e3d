// Opening, releasing and closing an Altibase instance. An instance opens only for a
// caller in direct-connect mode; no answer of this build writes a trace line.
#include <cstdlib>

#include "catalog/ab_privileges.h"
#include "connection/ab_cli.h"
#include "connection/ab_instance.h"
#include "instance/ab_services.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

extern "C" {

int DB_instance_open(const char*, const VYRWCHAR*, const VYRWCHAR* server, const VYRWCHAR* user,
                     const VYRWCHAR* password, DB_INSTANCE_HOOKS* hooks, int32_t direct_connect, DB_INSTANCE** out,
                     VYR_ERRLOG* log) {
  try {
    if (int rc = vyr::light::db_instance_make(server, user, password, hooks, direct_connect, log,
                                              vyr::altibase::services(), &vyr::altibase::sqlstate_rules(), out))
      return rc;
    DB_INSTANCE* inst = *out;
    if (int rc = vyr::altibase::db_connect(inst)) return rc;
    if (int rc = DB_instance_get_real_user(inst, inst->current_user)) return rc;
    vyr::core::wcopy(inst->schema_name, LIGHT_NAME_LEN, inst->current_user);
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Current_User      : %U\n", inst->current_user);
    vyr::light::db_session_caches_init(inst);
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_instance_close(DB_INSTANCE* inst) {
  if (!inst) return 0;
  vyr::light::db_instance_release_common(inst);
  vyr::altibase::db_get_access_info_clear(inst);
  // The client goes after the handles it made.
  void* client = inst->cli_library;
  vyr::light::db_instance_end(inst);
  vyr::altibase::db_cli_detach(client);
  // A host that ends with its last connection asks for the wide-string state to go too.
  if (std::getenv("VYRSHUTDOWNONCLOSE")) MUB_wstr_cleanup();
  return 0;
}

// The release's result is the commit's.
int DB_connection_release(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_session_caches_free(inst);
  return db_commit_ddlsql(inst);
}

int DB_instance_test_server(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return light_test_server(inst);
}

// The schema the connection works in: its user's, taken at the open.
int DB_instance_get_schema_name(DB_INSTANCE* inst, VYRWCHAR* name) {
  if (!inst || !name) return QO_INVALID_POINTER;
  vyr::core::wcopy(name, LIGHT_NAME_LEN, inst->schema_name);
  return 0;
}

}  // extern "C"
