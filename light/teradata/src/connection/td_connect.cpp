// The ODBC connect and disconnect of a Teradata instance.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "connection/td_instance.h"
#include "vyr/core/errlog.h"
#include "vyr/core/format.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

#define TD_FAMILY "dbinstance_io"

namespace {

// SQL_ATTR_APP_UNICODE_TYPE of driver managers that publish it: the application's wide
// characters are UTF-16.
constexpr SQLINTEGER kAttrAppUnicodeType = 1064;
constexpr SQLINTEGER kUnicodeUtf16 = 1;
// The Teradata driver's own connection attribute, set to 1 before the connect.
constexpr SQLINTEGER kTdDriverAttr = 13004;

SQLWCHAR* sqlw(VYRWCHAR* s) { return reinterpret_cast<SQLWCHAR*>(s); }

// A connect-string value: as it stands when it is plain, else in braces with a closing
// brace doubled, so that a user name or password holding ';' cannot add attributes of
// its own. (Some drivers take braces literally in a plain value: only those that need
// them get them.)
std::u16string braced(const VYRWCHAR* v) {
  std::u16string plain = vyr::core::wstr(v);
  bool needs = !plain.empty() && (plain.front() == u' ' || plain.back() == u' ');
  for (char16_t c : plain)
    if (c == u';' || c == u'{' || c == u'}' || c == u'=') needs = true;
  if (!needs) return plain;
  std::u16string out = u"{";
  for (char16_t c : plain) {
    out += c;
    if (c == u'}') out += u'}';
  }
  out += u'}';
  return out;
}

bool holds(const VYRWCHAR* s, VYRWCHAR c) {
  for (; s && *s; ++s)
    if (*s == c) return true;
  return false;
}

void log_unicode_attr_diag(DB_INSTANCE* inst, SQLHENV henv, SQLRETURN rc, int* fatal) {
  VyrErrlog* log = inst->common.log;
  VYRWCHAR state[6] = {};
  VYRWCHAR message[DB_CLI_MESSAGE_LEN + 1] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  SQLRETURN d = SQLGetDiagRecW(SQL_HANDLE_ENV, henv, 1, sqlw(state), &native, sqlw(message),
                               DB_CLI_MESSAGE_LEN + 1, &len);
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

void get_info_text(SQLHDBC hdbc, SQLUSMALLINT type, VYRWCHAR* out, SQLSMALLINT bytes) {
  SQLSMALLINT len = 0;
  out[0] = 0;
  if (!db_cli_ok(SQLGetInfoW(hdbc, type, out, bytes, &len))) out[0] = 0;
  out[bytes / 2 - 1] = 0;
}

void wipe(VYRWCHAR* s, size_t n) {
  volatile VYRWCHAR* p = s;
  for (size_t i = 0; i < n; ++i) p[i] = 0;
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
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &c->henv);
  if (!db_cli_ok(rc)) {
    c->henv = SQL_NULL_HENV;
    return TD_EXIT(inst, QO_DB_IO_ERROR);
  }
  rc = SQLSetEnvAttr(c->henv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!db_cli_ok(rc)) return TD_EXIT(inst, db_cli_connection_failure(inst, rc));
  rc = SQLSetEnvAttr(c->henv, kAttrAppUnicodeType, reinterpret_cast<SQLPOINTER>(kUnicodeUtf16), SQL_IS_INTEGER);
  if (!db_cli_ok(rc)) {
    int fatal = 0;
    log_unicode_attr_diag(inst, c->henv, rc, &fatal);
    if (fatal) return TD_EXIT(inst, fatal);
  }
  rc = SQLAllocHandle(SQL_HANDLE_DBC, c->henv, &c->hdbc);
  if (!db_cli_ok(rc)) {
    c->hdbc = SQL_NULL_HDBC;
    return TD_EXIT(inst, QO_DB_IO_ERROR);
  }
  light_read_trace_level(c, "TDDBTRACELEVEL");
  rc = SQLSetConnectAttr(c->hdbc, kTdDriverAttr, reinterpret_cast<SQLPOINTER>(1), 0);
  if (!db_cli_ok(rc)) return TD_EXIT(inst, db_cli_connection_failure(inst, rc));

  if (holds(inst->server, u'=')) {
    // The server text is the caller's list of connect attributes; only the user and the
    // password are added, each braced.
    std::u16string text = u"DRIVER={Teradata};SessionMode=Teradata;UseNativeLOBSupport=Yes;";
    text += vyr::core::wstr(inst->server);
    text += u";UID=" + braced(inst->user) + u";PWD=" + braced(inst->password);
    rc = SQLDriverConnectW(c->hdbc, nullptr, reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS, nullptr, 1024,
                           nullptr, SQL_DRIVER_NOPROMPT);
    wipe(text.data(), text.size());
  } else {
    rc = SQLConnectW(c->hdbc, sqlw(inst->server), SQL_NTS, sqlw(inst->user), SQL_NTS, sqlw(inst->password),
                     SQL_NTS);
  }
  // The password served its one purpose.
  wipe(inst->password, LIGHT_PASSWORD_LEN);
  if (!db_cli_ok(rc)) return TD_EXIT(inst, db_cli_connection_failure(inst, rc));
  inst->connected = 1;
  // The driver manager's call trace starts after the connect: its masking of PWD in a
  // traced connect string stops at the first ';', which a password may hold.
  if (const char* trace_file = std::getenv("TDSQLTRACEFILE")) {
    rc = SQLSetConnectAttr(c->hdbc, SQL_ATTR_TRACEFILE, const_cast<char*>(trace_file), SQL_NTS);
    if (!db_cli_ok(rc)) return TD_EXIT(inst, db_cli_connection_failure(inst, rc));
    rc = SQLSetConnectAttr(c->hdbc, SQL_ATTR_TRACE, reinterpret_cast<SQLPOINTER>(SQL_OPT_TRACE_ON), 0);
    if (!db_cli_ok(rc)) return TD_EXIT(inst, db_cli_connection_failure(inst, rc));
  }

  SQLUSMALLINT txn = 0, cursor = 0;
  rc = SQLGetInfo(c->hdbc, SQL_TXN_CAPABLE, &txn, sizeof txn, nullptr);
  if (!db_cli_ok(rc)) return TD_EXIT(inst, db_cli_connection_failure(inst, rc));
  inst->txn_capable = txn != 0;
  rc = SQLGetInfo(c->hdbc, SQL_CURSOR_COMMIT_BEHAVIOR, &cursor, sizeof cursor, nullptr);
  if (!db_cli_ok(rc)) return TD_EXIT(inst, db_cli_connection_failure(inst, rc));
  inst->cursor_commit_preserve = cursor == SQL_CB_PRESERVE;

  get_info_text(c->hdbc, SQL_SERVER_NAME, inst->server_name, 514);
  get_info_text(c->hdbc, SQL_DATABASE_NAME, inst->database_name, 66);
  get_info_text(c->hdbc, SQL_DBMS_NAME, inst->dbms_name, 322);
  get_info_text(c->hdbc, SQL_DBMS_VER, inst->dbms_version, 322);
  inst->dbms_major = inst->dbms_minor = inst->dbms_release = 0;
  // "15.10.0103": major 15, minor 10, release 103; fields not matched stay 0.
  std::sscanf(vyr::core::narrow(vyr::core::wstr(inst->dbms_version)).c_str(), "%2d.%2d.%4d", &inst->dbms_major,
              &inst->dbms_minor, &inst->dbms_release);

  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Dbms_Name         : %U\n", inst->dbms_name);
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Dbms_Ver          : %U\n", inst->dbms_version);
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Dbms_Major_Version: %d\n", inst->dbms_major);
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Dbms_Minor_Version: %d\n", inst->dbms_minor);
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Dbms_Release      : %d\n", inst->dbms_release);
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Server_Name       : %U\n", inst->server_name);
  return TD_EXIT(inst, 0);
}

int db_disconnect(DB_INSTANCE* inst) {
  LIGHT_CONNECTION* c = &inst->conn;
  SQLRETURN rc;
  if (c->hdbc) {
    if (inst->connected) {
      rc = SQLDisconnect(c->hdbc);
      if (!db_cli_ok(rc)) return TD_EXIT(inst, db_cli_connection_failure(inst, rc));
      inst->connected = 0;
    }
    rc = SQLFreeHandle(SQL_HANDLE_DBC, c->hdbc);
    if (!db_cli_ok(rc)) return TD_EXIT(inst, db_cli_connection_failure(inst, rc));
    c->hdbc = SQL_NULL_HDBC;
  }
  if (c->henv) {
    rc = SQLFreeHandle(SQL_HANDLE_ENV, c->henv);
    if (!db_cli_ok(rc)) return TD_EXIT(inst, QO_DB_IO_ERROR);
    c->henv = SQL_NULL_HENV;
  }
  return TD_EXIT(inst, 0);
}

}  // namespace vyr::teradata

#undef TD_FAMILY  // the trace family of this file only
