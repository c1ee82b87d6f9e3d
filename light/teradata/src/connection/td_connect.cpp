// The ODBC connect and disconnect of a Teradata instance.
#include <cstdlib>
#include <cstring>

#include "connection/td_instance.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/odbc/light_connect.h"
#include "vyr/light/odbc/light_session.h"

#define TD_FAMILY "dbinstance_io"

namespace {

// SQL_ATTR_APP_UNICODE_TYPE of driver managers that publish it: the application's wide
// characters are UTF-16.
constexpr SQLINTEGER kAttrAppUnicodeType = 1064;
constexpr SQLINTEGER kUnicodeUtf16 = 1;
// The Teradata driver's own connection attribute, set to 1 before the connect.
constexpr SQLINTEGER kTdDriverAttr = 13004;

SQLWCHAR* sqlw(VYRWCHAR* s) { return reinterpret_cast<SQLWCHAR*>(s); }

void log_unicode_attr_diag(DB_INSTANCE* inst, SQLHENV henv, SQLRETURN rc, int* fatal) {
  VyrErrlog* log = inst->common.log;
  VYRWCHAR state[6] = {};
  VYRWCHAR message[DB_CLI_MESSAGE_LEN + 1] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  const LIGHT_CLI_CALLS& cli = light_cli(&inst->conn);
  SQLRETURN d =
      cli.get_diag_rec(SQL_HANDLE_ENV, henv, 1, sqlw(state), &native, sqlw(message), DB_CLI_MESSAGE_LEN + 1, &len);
  if (!db_cli_ok(d)) {
    MUB_print_vyrerr(log, VYR_LOG_DIAG, "Error getting error info   : %d\n", static_cast<int>(d));
    *fatal = rc;
    return;
  }
  // An older driver manager that does not know the attribute is no reason to stop.
  int level = MUB_wa_strcmp(state, "HY092", 0, 0) == 0 ? VYR_LOG_DIAG : VYR_LOG_ERROR;
  MUB_print_vyrerr(log, level, "SQLState   : %U\n", state);
  MUB_print_vyrerr(log, level, "NativeError: %d\n", static_cast<int>(native));
  MUB_print_vyrerr(log, level, "MessageText: %U\n", message);
}

}  // namespace

namespace vyr::teradata {

int db_cli_map_sqlstate(const VYRWCHAR* sqlstate, int32_t native_error) {
  return light_map_sqlstate(sqlstate_rules(), sqlstate, native_error);
}

int db_connect(DB_INSTANCE* inst) {
  VyrErrlog* log = inst->common.log;
  LIGHT_CONNECTION* c = &inst->conn;
  MUB_print_vyrerr(log, VYR_LOG_ERROR,
                   "\n===================================\n    CONNECTING TO TERADATA DBMS    \n"
                   "===================================\n\n");
  if (int erc = vyr::light::db_alloc_environment(inst)) return TD_EXIT(inst, erc);
  SQLRETURN rc;
  rc = light_cli(c).set_env_attr(c->henv, kAttrAppUnicodeType, reinterpret_cast<SQLPOINTER>(kUnicodeUtf16),
                                 SQL_IS_INTEGER);
  if (!db_cli_ok(rc)) {
    int fatal = 0;
    log_unicode_attr_diag(inst, c->henv, rc, &fatal);
    if (fatal) return TD_EXIT(inst, fatal);
  }
  if (int erc = vyr::light::db_alloc_connection(inst)) return TD_EXIT(inst, erc);
  light_read_trace_level(c, "TDDBTRACELEVEL");
  rc = light_cli(c).set_connect_attr(c->hdbc, kTdDriverAttr, reinterpret_cast<SQLPOINTER>(1), 0);
  if (!db_cli_ok(rc)) return TD_EXIT(inst, db_cli_connection_failure(inst, rc));

  rc = vyr::light::db_connect_handle(light_cli(c), c->hdbc, inst->server, inst->user, inst->password,
                                     u"DRIVER={Teradata};SessionMode=Teradata;UseNativeLOBSupport=Yes;", u"");
  // The password served its one purpose.
  light_wipe(inst->password, LIGHT_PASSWORD_LEN);
  if (!db_cli_ok(rc)) return TD_EXIT(inst, db_cli_connection_failure(inst, rc));
  inst->connected = 1;
  // The driver manager's call trace starts after the connect: its masking of PWD in a
  // traced connect string stops at the first ';', which a password may hold.
  if (int trc = light_connect_trace(inst, c, "TDSQLTRACEFILE")) return TD_EXIT(inst, trc);

  if (int frc = vyr::light::db_read_dbms_identity(inst)) return TD_EXIT(inst, frc);
  return TD_EXIT(inst, 0);
}

}  // namespace vyr::teradata

#undef TD_FAMILY  // the trace family of this file only
