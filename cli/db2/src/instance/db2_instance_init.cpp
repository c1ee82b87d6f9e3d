// What the server hands an open instance (its settings), the test of both connections,
// and the lineage conversion DB2 has no table for.
#include <string>

#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/server_config.h"

namespace vyr::db2 {

namespace {

// Without the engine's tables the layers a connection meets are its own.
constexpr int32_t kLayersWithoutSystemTables = 500;

// "SELECT <n> FROM SYSIBM.SYSDUMMY1" on the connection of the role: 0 or -51.
int db_instance_test_connection(DB_INSTANCE* inst, int32_t n, vyr::common::CursorRole role) {
  vyr::odbc::CliCursor st;
  int rc = st.prepare(inst, nullptr, u"SELECT " + vyr::core::widen(std::to_string(n)) + u" FROM SYSIBM.SYSDUMMY1",
                      role);
  if (rc == 0) rc = st.execute();
  int32_t value = 0;
  int ind = 0;
  if (rc == 0) rc = st.getInt(1, &ind, &value);
  if (rc != 0) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  return 0;
}

}  // namespace

}  // namespace vyr::db2

extern "C" {

int DB_instance_init(DB_INSTANCE* inst, DB_SERVER_CONFIG* config) {
  if (!inst || !config) return QO_INVALID_POINTER;
  inst->server_config = config;
  inst->common.hooks.autocommit = config->autocommit;
  if (config->autocommit != 0)
    if (int rc = DB_trans_set_autocommit(inst, config->autocommit)) return rc;
  inst->common.hooks.statecaching = config->statecaching;
  if (inst->has_system_tables) {
    if (config->layer_cache_size != 0)
      if (int rc = db_layer_cache_init(inst, config->layer_cache_size)) return rc;
  } else if (int rc = db_layer_cache_init(inst, vyr::db2::kLayersWithoutSystemTables)) {
    return rc;
  }
  inst->max_standalone_logs = config->maxstandalonelogs;
  inst->allow_session_logfile = config->allowsessionlogfile;
  inst->hold_logpool_tables = config->holdlogpooltables;
  inst->discovery_off = config->first_layer_check_off;
  inst->disable_dc = config->disabledc;
  inst->query_state = 0;
  constexpr int32_t kInstanceLockItem = 29;
  inst->common.hooks.instance_lock_off = SM_shared_info(nullptr, kInstanceLockItem) == 2 ? 1 : 0;
  return 0;
}

int DB_instance_test_server(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  int rc = vyr::db2::db_instance_test_connection(inst, 1, vyr::common::CursorRole::kPrimary);
  if (rc == 0) rc = vyr::db2::db_instance_test_connection(inst, 2, vyr::common::CursorRole::kAutonomous);
  if (rc != 0) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error (%d) testing server status.\n", rc);
  return rc;
}

// DB2 keeps no index-organized lineage table to convert.
int DB_instance_lineages_convert_iot_table(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return 0; }

}  // extern "C"
