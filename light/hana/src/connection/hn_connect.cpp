// The ODBC connect and disconnect of a SAP HANA instance.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "connection/hn_instance.h"
#include "vyr/core/errlog.h"
#include "vyr/core/format.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/odbc/light_connect.h"
#include "vyr/light/odbc/light_session.h"

#define HN_FAMILY "dbinstance_io"

namespace {

// SQL_ATTR_APP_UNICODE_TYPE of driver managers that publish it: the application's wide
// characters are UTF-16.
constexpr SQLINTEGER kAttrAppUnicodeType = 1064;
constexpr SQLINTEGER kUnicodeUtf16 = 1;

SQLWCHAR* sqlw(VYRWCHAR* s) { return reinterpret_cast<SQLWCHAR*>(s); }

// One number of at most two digits; the rest of a longer one is skipped.
const char* two_digits(const char* p, int32_t* out) {
  if (*p < '0' || *p > '9') return nullptr;
  int32_t v = 0;
  for (int n = 0; n < 2 && *p >= '0' && *p <= '9'; ++n) v = v * 10 + (*p++ - '0');
  *out = v;
  while (*p >= '0' && *p <= '9') ++p;
  return p;
}

}  // namespace

namespace vyr::hana {

int db_cli_map_sqlstate(const VYRWCHAR* sqlstate, int32_t native_error) {
  return light_map_sqlstate(sqlstate_rules(), sqlstate, native_error);
}

void db_parse_version(const char* text, int32_t* major, int32_t* minor, int32_t* release) {
  *major = *minor = *release = 0;
  int32_t* parts[] = {major, minor, release};
  const char* p = text;
  for (int i = 0; i < 3 && p; ++i) {
    p = two_digits(p, parts[i]);
    if (!p || *p != '.') break;
    ++p;
  }
}

int db_connect(DB_INSTANCE* inst) {
  VyrErrlog* log = inst->common.log;
  LIGHT_CONNECTION* c = &inst->conn;
  MUB_print_vyrerr(log, VYR_LOG_ERROR,
                   "\n===================================\n    CONNECTING TO HANA DBMS    \n"
                   "===================================\n\n");
  // The driver manager's calls, as every statement of the instance makes them.
  const LIGHT_CLI_CALLS& cli = light_cli(c);
  SQLRETURN rc = cli.alloc_handle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &c->henv);
  if (!db_cli_ok(rc)) {
    c->henv = SQL_NULL_HENV;
    return HN_EXIT(inst, QO_DB_IO_ERROR);
  }
  rc = cli.set_env_attr(c->henv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!db_cli_ok(rc)) return HN_EXIT(inst, db_cli_connection_failure(inst, rc));
  // A driver manager that does not know the attribute is no reason to stop.
  cli.set_env_attr(c->henv, kAttrAppUnicodeType, reinterpret_cast<SQLPOINTER>(kUnicodeUtf16), SQL_IS_INTEGER);
  rc = cli.alloc_handle(SQL_HANDLE_DBC, c->henv, &c->hdbc);
  if (!db_cli_ok(rc)) {
    c->hdbc = SQL_NULL_HDBC;
    return HN_EXIT(inst, QO_DB_IO_ERROR);
  }
  light_read_trace_level(c, "TDDBTRACELEVEL");

  if (light_text_holds(inst->server, u':')) {
    // Host and port: the driver's own connect string, each value braced when needed.
    std::u16string text = u"DRIVER={HDBODBC32};SERVERNODE=" + light_connect_value(inst->server) +
                          u";UID=" + light_connect_value(inst->user) + u";PWD=" + light_connect_value(inst->password);
    rc = cli.driver_connect(c->hdbc, nullptr, reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS, nullptr, 1024, nullptr,
                            SQL_DRIVER_NOPROMPT);
    light_wipe(text.data(), text.size());
  } else {
    rc = cli.connect(c->hdbc, sqlw(inst->server), SQL_NTS, sqlw(inst->user), SQL_NTS, sqlw(inst->password), SQL_NTS);
  }
  // The password served its one purpose.
  light_wipe(inst->password, HN_PASSWORD_LEN);
  if (!db_cli_ok(rc)) return HN_EXIT(inst, db_cli_connection_failure(inst, rc));
  inst->connected = 1;
  if (int trc = light_connect_trace(inst, c, "TDSQLTRACEFILE")) return HN_EXIT(inst, trc);

  const LightSessionFacts facts{&inst->txn_capable, &inst->cursor_commit_preserve, inst->server_name,
                                inst->database_name, inst->dbms_name, inst->dbms_version};
  if (int frc = light_read_session_facts(inst, c, facts)) return HN_EXIT(inst, frc);
  db_parse_version(vyr::core::narrow(vyr::core::wstr(inst->dbms_version)).c_str(), &inst->dbms_major,
                   &inst->dbms_minor, &inst->dbms_release);

  light_log_session_facts(inst, facts, inst->dbms_major, inst->dbms_minor, inst->dbms_release);
  return HN_EXIT(inst, 0);
}

int db_disconnect(DB_INSTANCE* inst) { return HN_EXIT(inst, light_disconnect(inst, &inst->conn, &inst->connected)); }

}  // namespace vyr::hana

#undef HN_FAMILY  // the trace family of this file only
