#include "vyr/cli/instance/server_config_migrate.h"

namespace vyr::cli {

int db_server_config_migrate(DB_INSTANCE* inst, SERVER_CONFIG_PROPERTY* failed, const ServerConfigMigration& m) {
  bool existed = false;
  if (int rc = m.remove_property(inst, u"SESSIONLOGPOOLSIZE", &existed)) return rc;
  if (!existed) return 0;
  DB_SERVER_CONFIG cfg;
  if (int rc = DB_server_config_read(inst, 1, &cfg)) return rc;
  return m.write_back(inst, &cfg, failed);
}

}  // namespace vyr::cli
