// An older server configuration table brought to this release: the property an earlier
// release kept and this one no longer reads is removed and, where it was there, the
// stored settings are read and written back. How the property is removed and how the
// write ends its unit of work are the build's.
#pragma once

#include "vyr/backend_api.h"
#include "vyr/server_config.h"

namespace vyr::cli {

struct ServerConfigMigration {
  // The rows of `property` deleted; *existed says whether there were any.
  int (*remove_property)(DB_INSTANCE* inst, const char16_t* property, bool* existed);
  // The settings read written back.
  int (*write_back)(DB_INSTANCE* inst, const DB_SERVER_CONFIG* cfg, SERVER_CONFIG_PROPERTY* failed);
};

// 0 when the table has nothing of the older release; else the first failing step's code.
int db_server_config_migrate(DB_INSTANCE* inst, SERVER_CONFIG_PROPERTY* failed, const ServerConfigMigration& m);

}  // namespace vyr::cli
