// Informix's profile of the CLI cursor (vyr/odbc/cli_cursor.h): the primary connection
// with the user's transaction, the secondary (the autonomous role) keeping a transaction
// of its own, an unset marker refused, and its SQLSTATE rules.
#pragma once

#include "connection/ifx_instance.h"
#include "vyr/common/cursor.h"
#include "vyr/odbc/cli_profile.h"

namespace vyr::informix {

// The profile every Informix cursor runs with.
const vyr::odbc::CliProfile& cli_profile();

// The failure of a call on the handle as the extended error: -51 with the driver's
// state, native number and message, printed to the instance's log.
void db_cli_set_instance_xerr(DB_INSTANCE* inst, const vyr::common::CursorError& record);

}  // namespace vyr::informix
