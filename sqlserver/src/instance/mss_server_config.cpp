// SERVER_CONFIG on SQL Server: the settings read into DB_SERVER_CONFIG at a server's
// start and written at installation and upgrade through VYR_server_config_insert. The
// rules of the rows are the engine's (common), their reads and writes the CLI builds'
// (cli/common); this file has SQL Server's names.
#include <cstdlib>
#include <string>

#include "catalog/mss_names.h"
#include "catalog/mss_primary_calls.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_exec.h"
#include "connection/mss_instance.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/cli/instance/server_config_rows.h"
#include "vyr/common/server_config_rows.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

const vyr::cli::ServerConfigTable& config_table() {
  static const vyr::cli::ServerConfigTable table{
      &db_primary_calls(),
      [](DB_INSTANCE* inst) { return db_make_systab_name(inst, u"VYR_server_config"); },
      [](DB_INSTANCE* inst) { return u"{ call " + db_make_systab_name(inst, u"VYR_server_config_insert") + u" (?, ?, ?) }"; },
      [](DB_INSTANCE* inst) { return inst->primary != nullptr; },
  };
  return table;
}

// The temporary directory defaults to the server's own; the rows are read once the
// engine's tables were found at connect.
const vyr::common::ServerConfigReadPolicy kConfigRead{
    "c:\\temp", [](DB_INSTANCE* inst) { return inst->installed != 0; },
    [](DB_INSTANCE* inst, bool validate_temp, DB_SERVER_CONFIG* cfg) {
      return vyr::cli::db_server_config_read_rows(config_table(), inst, validate_temp, cfg);
    },
    nullptr};

// A table of an older release lacks the MAXGRIDSPERFEAT row.
int has_grid_row(DB_INSTANCE* inst, bool* found) {
  int32_t count = 0;
  const int rc = db_fetch_int(
      inst, u"SELECT count(*) FROM " + db_make_systab_name(inst, u"VYR_server_config") + u" WHERE prop_name = N'MAXGRIDSPERFEAT'",
      &count);
  *found = rc == 0 && count >= 1;
  return rc;
}

}  // namespace

int db_insert_server_config_table(DB_INSTANCE* inst, const DB_SERVER_CONFIG* cfg, SERVER_CONFIG_PROPERTY* failed) {
  return vyr::cli::db_server_config_insert_rows(config_table(), inst, cfg, failed);
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_server_config_read(DB_INSTANCE* inst, int32_t validate_temp, DB_SERVER_CONFIG* cfg) {
  return vyr::common::db_server_config_read_with(inst, kConfigRead, validate_temp != 0, cfg);
}

int DB_instance_load_svr_config_table(DB_INSTANCE* inst, const DB_SERVER_CONFIG* cfg,
                                      SERVER_CONFIG_PROPERTY* failed) {
  if (!inst || !cfg) return QO_INVALID_POINTER;
  return db_insert_server_config_table(inst, cfg, failed);
}

int DB_svr_config_table_migrate(DB_INSTANCE* inst, SERVER_CONFIG_PROPERTY* failed) {
  return vyr::common::db_server_config_migrate_with(inst, has_grid_row, failed);
}

}  // extern "C"
