// DB2's profile of the CLI cursor: two connections, both with autocommit off; the
// bookkeeping that commits on its own runs on the autonomous one.
#pragma once

#include "vyr/odbc/cli_profile.h"

namespace vyr::db2 {

const vyr::odbc::CliProfile& db2_cli_profile();

// The connection a cursor role runs on: the primary for the client's work, the
// autonomous connection for what commits on its own (there is no pool).
int32_t db2_connection_role(int32_t role);

}  // namespace vyr::db2
