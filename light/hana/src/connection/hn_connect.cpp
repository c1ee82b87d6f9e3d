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

#define HN_FAMILY "dbinstance_io"

namespace {

// SQL_ATTR_APP_UNICODE_TYPE of driver managers that publish it: the application's wide
// characters are UTF-16.
constexpr SQLINTEGER kAttrAppUnicodeType = 1064;
constexpr SQLINTEGER kUnicodeUtf16 = 1;

SQLWCHAR* sqlw(VYRWCHAR* s) { return reinterpret_cast<SQLWCHAR*>(s); }

// A connect-string value in braces (a closing brace doubled) when it holds a character
// that would end or add an attribute: a user or password with ';' stays one value.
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
  return out + u'}';
}

bool holds(const VYRWCHAR* s, VYRWCHAR c) {
  for (; s && *s; ++s)
    if (*s == c) return true;
  return false;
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
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &c->henv);
  if (!db_cli_ok(rc)) {
    c->henv = SQL_NULL_HENV;
    return HN_EXIT(inst, QO_DB_IO_ERROR);
  }
  rc = SQLSetEnvAttr(c->henv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!db_cli_ok(rc)) return HN_EXIT(inst, db_cli_connection_failure(inst, rc));
  // A driver manager that does not know the attribute is no reason to stop.
  SQLSetEnvAttr(c->henv, kAttrAppUnicodeType, reinterpret_cast<SQLPOINTER>(kUnicodeUtf16), SQL_IS_INTEGER);
  rc = SQLAllocHandle(SQL_HANDLE_DBC, c->henv, &c->hdbc);
  if (!db_cli_ok(rc)) {
    c->hdbc = SQL_NULL_HDBC;
    return HN_EXIT(inst, QO_DB_IO_ERROR);
  }
  light_read_trace_level(c, "TDDBTRACELEVEL");

  if (holds(inst->server, u':')) {
    // Host and port: the driver's own connect string, each value braced when needed.
    std::u16string text = u"DRIVER={HDBODBC32};SERVERNODE=" + braced(inst->server) + u";UID=" + braced(inst->user) +
                          u";PWD=" + braced(inst->password);
    rc = SQLDriverConnectW(c->hdbc, nullptr, reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS, nullptr, 1024,
                           nullptr, SQL_DRIVER_NOPROMPT);
    wipe(text.data(), text.size());
  } else {
    rc = SQLConnectW(c->hdbc, sqlw(inst->server), SQL_NTS, sqlw(inst->user), SQL_NTS, sqlw(inst->password),
                     SQL_NTS);
  }
  // The password served its one purpose.
  wipe(inst->password, HN_PASSWORD_LEN);
  if (!db_cli_ok(rc)) return HN_EXIT(inst, db_cli_connection_failure(inst, rc));
  inst->connected = 1;
  // The driver manager's call trace starts after the connect, so no connect string with
  // its password reaches the trace file.
  if (const char* trace_file = std::getenv("TDSQLTRACEFILE")) {
    rc = SQLSetConnectAttr(c->hdbc, SQL_ATTR_TRACEFILE, const_cast<char*>(trace_file), SQL_NTS);
    if (!db_cli_ok(rc)) return HN_EXIT(inst, db_cli_connection_failure(inst, rc));
    rc = SQLSetConnectAttr(c->hdbc, SQL_ATTR_TRACE, reinterpret_cast<SQLPOINTER>(SQL_OPT_TRACE_ON), 0);
    if (!db_cli_ok(rc)) return HN_EXIT(inst, db_cli_connection_failure(inst, rc));
  }

  SQLUSMALLINT txn = 0, cursor = 0;
  rc = SQLGetInfo(c->hdbc, SQL_TXN_CAPABLE, &txn, sizeof txn, nullptr);
  if (!db_cli_ok(rc)) return HN_EXIT(inst, db_cli_connection_failure(inst, rc));
  inst->txn_capable = txn != 0;
  rc = SQLGetInfo(c->hdbc, SQL_CURSOR_COMMIT_BEHAVIOR, &cursor, sizeof cursor, nullptr);
  if (!db_cli_ok(rc)) return HN_EXIT(inst, db_cli_connection_failure(inst, rc));
  inst->cursor_commit_preserve = cursor == SQL_CB_PRESERVE;

  get_info_text(c->hdbc, SQL_SERVER_NAME, inst->server_name, 514);
  get_info_text(c->hdbc, SQL_DATABASE_NAME, inst->database_name, 66);
  get_info_text(c->hdbc, SQL_DBMS_NAME, inst->dbms_name, 322);
  get_info_text(c->hdbc, SQL_DBMS_VER, inst->dbms_version, 322);
  db_parse_version(vyr::core::narrow(vyr::core::wstr(inst->dbms_version)).c_str(), &inst->dbms_major,
                   &inst->dbms_minor, &inst->dbms_release);

  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Dbms_Name         : %U\n", inst->dbms_name);
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Dbms_Ver          : %U\n", inst->dbms_version);
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Dbms_Major_Version: %d\n", inst->dbms_major);
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Dbms_Minor_Version: %d\n", inst->dbms_minor);
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Dbms_Release      : %d\n", inst->dbms_release);
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Server_Name       : %U\n", inst->server_name);
  return HN_EXIT(inst, 0);
}

int db_disconnect(DB_INSTANCE* inst) { return HN_EXIT(inst, light_disconnect(inst, &inst->conn, &inst->connected)); }

}  // namespace vyr::hana

#undef HN_FAMILY  // the trace family of this file only
