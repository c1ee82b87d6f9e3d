// DB2's two connections of an instance: the primary for the client's work and the
// autonomous one for the bookkeeping that commits on its own, both with autocommit off,
// in the CLI session's one environment.
#pragma once

#include <string>
#include <string_view>

#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// A value in a connection text: in braces, '}' doubled, so that nothing in it ends the
// keyword.
std::u16string db_connect_value(std::u16string_view value);
// The connection text: "DRIVER={IBM DB2 ODBC DRIVER};" and the client's connection string
// or "DATABASE=<database>;" for a database by name, then "UID=..;PWD=..;".
std::u16string db_connection_text(bool driver_string, std::u16string_view text, std::u16string_view user,
                                  std::u16string_view password);

// Allocates the environment and both connections, connects them and checks the data
// source (cursors kept over commits, an identifier case it knows); sets DB2's function
// path on both unless the user is the Spatial Extender's. 0, -9 for refused credentials,
// -158 for a data source the engine cannot use, else -51 with the extended error.
int db_connect(DB_INSTANCE* inst, bool driver_string, std::u16string_view text, std::u16string_view user,
               std::u16string_view password);
// Ends both connections: each is committed (rolled back when its commit fails),
// disconnected and freed, then the environment. -51 when a commit failed, else 0.
int db_disconnect(DB_INSTANCE* inst);

}  // namespace vyr::db2
