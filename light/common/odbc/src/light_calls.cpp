// The client calls of the light builds that reach their DBMS through ODBC: the driver
// manager's as the CLI cursor makes them, but for one.
#include "vyr/light/odbc/cli.h"

namespace {

// The light builds' table: the cursor's, but for the narrow connection attribute call
// they have always made.
LIGHT_CLI_CALLS light_driver_manager() {
  LIGHT_CLI_CALLS calls = vyr::odbc::cli_odbc_calls();
  calls.set_connect_attr = SQLSetConnectAttr;
  return calls;
}

}  // namespace

const LIGHT_CLI_CALLS& light_odbc_calls() {
  // Made at first use: a light build's static set-up may ask for it.
  static const LIGHT_CLI_CALLS calls = light_driver_manager();
  return calls;
}

const LIGHT_CLI_CALLS& light_cli(const LIGHT_CONNECTION* conn) {
  return conn && conn->cli ? *conn->cli : light_odbc_calls();
}
