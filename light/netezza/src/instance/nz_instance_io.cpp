// Opening, releasing and closing a Netezza instance. An instance opens only for a caller
// in direct-connect mode; the spatial package's version is read on releases from 7 on.
#include <cstdlib>
#include <cstring>

#include "vyr/backend_api.h"
#include "connection/nz_instance.h"
#include "instance/nz_services.h"
#include "catalog/nz_privileges.h"
#include "vyr/common/backend.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/sql_string.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/light_sref.h"

#define NZ_FAMILY "dbinstance_io"

using vyr::core::wstr;

namespace {

// Streams the caller did not close still hold sessions of their own: they end with the
// instance.
void close_stream_connections(DB_INSTANCE* inst) {
  while (LIGHT_STREAM_CONNECTION* n = inst->stream_connections) {
    inst->stream_connections = n->next;
    const LIGHT_CLI_CALLS& cli = light_cli(inst);
    cli.disconnect(n->hdbc);
    cli.free_handle(SQL_HANDLE_DBC, n->hdbc);
    std::free(n);
  }
}

}  // namespace

extern "C" {

int DB_instance_open(const char*, const VYRWCHAR*, const VYRWCHAR* server, const VYRWCHAR* user,
                     const VYRWCHAR* password, DB_INSTANCE_HOOKS* hooks, int32_t direct_connect, DB_INSTANCE** out,
                     VYR_ERRLOG* log) {
  DB_INSTANCE* inst = nullptr;
  try {
    if (int rc = vyr::light::db_instance_make(server, user, password, hooks, direct_connect, log,
                                              vyr::netezza::services(), &vyr::netezza::sqlstate_rules(), out))
      return rc;
    inst = *out;
    inst->conn.exit_at_error_level = 1;
    int rc = vyr::netezza::db_connect(inst);
    if (rc != 0) return rc;
    DB_instance_get_real_user(inst, inst->current_user);
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Current_Database  : %U\n", inst->database_name);
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Current_User      : %U\n", inst->current_user);
    vyr::core::wcopy(inst->schema_name, LIGHT_NAME_LEN, inst->current_user);
    vyr::light::db_session_caches_init(inst);
    if (inst->dbms_major > 6) rc = vyr::netezza::S_check_spatial_version(inst);
    return NZ_EXIT(inst, rc);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_instance_close(DB_INSTANCE* inst) {
  if (!inst) return 0;
  vyr::light::db_instance_release_common(inst);
  vyr::netezza::db_get_access_info_clear(inst);
  close_stream_connections(inst);
  vyr::light::db_instance_end(inst);
  return 0;
}

int DB_connection_release(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_session_caches_free(inst);
  return NZ_EXIT(inst, db_commit_ddlsql(inst));
}

// Netezza names the engine's schema, not the connection's.
int DB_instance_get_schema_name(DB_INSTANCE* inst, VYRWCHAR* name) {
  if (!inst || !name) return QO_INVALID_POINTER;
  vyr::core::wcopy(name, LIGHT_NAME_LEN, u"VYR");
  return NZ_EXIT(inst, 0);
}

int DB_instance_test_server(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (int rc = vyr::netezza::S_test_hdbc(inst, 1, inst->conn.hdbc)) return NZ_EXIT(inst, rc);
  int32_t number = 2;
  for (LIGHT_STREAM_CONNECTION* n = inst->stream_connections; n; n = n->next)
    if (int rc = vyr::netezza::S_test_hdbc(inst, number++, n->hdbc)) return NZ_EXIT(inst, rc);
  return NZ_EXIT(inst, 0);
}

}  // extern "C"

#undef NZ_FAMILY  // the trace family of this file only
