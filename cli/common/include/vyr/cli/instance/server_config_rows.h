// The rows of the server configuration table on a CLI back-end: read into
// DB_SERVER_CONFIG (the names the build does not know left out) and written back one row
// per setting through the installed insert procedure. The table's name and the call's
// text are the build's.
#pragma once

#include <string>

#include "vyr/backend_api.h"
#include "vyr/cli/statement/primary_calls.h"
#include "vyr/server_config.h"

namespace vyr::cli {

struct ServerConfigTable {
  const PrimaryCalls* calls;
  // The configuration table, and the call of its insert procedure with three markers.
  std::u16string (*table)(DB_INSTANCE* inst);
  std::u16string (*insert_call)(DB_INSTANCE* inst);
  // A connection to write on.
  bool (*connected)(DB_INSTANCE* inst);
};

// The table's rows applied to the record (db_server_config_apply_row for each).
int db_server_config_read_rows(const ServerConfigTable& t, DB_INSTANCE* inst, bool validate_temp,
                               DB_SERVER_CONFIG* cfg);
// Every setting of the record the build knows, inserted on a connection of its own; the
// first failure is returned, its row in *failed (when given) and in the log.
int db_server_config_insert_rows(const ServerConfigTable& t, DB_INSTANCE* inst, const DB_SERVER_CONFIG* cfg,
                                 SERVER_CONFIG_PROPERTY* failed);

}  // namespace vyr::cli
