// Pieces of the ODBC connect that the light builds share: the connect string with the
// caller's values braced, the connect of one handle, the DBMS's identity read after it,
// and a password kept for later connects only in masked form.
#include <sys/random.h>

#include <cstdio>
#include <string>

#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/light_instance.h"

namespace {

SQLWCHAR* sqlw(VYRWCHAR* s) { return reinterpret_cast<SQLWCHAR*>(s); }

void get_info_text(SQLHDBC hdbc, SQLUSMALLINT type, VYRWCHAR* out, SQLSMALLINT bytes) {
  SQLSMALLINT len = 0;
  out[0] = 0;
  if (!db_cli_ok(SQLGetInfoW(hdbc, type, out, bytes, &len))) out[0] = 0;
  out[bytes / 2 - 1] = 0;
}

}  // namespace

namespace vyr::light {

std::u16string db_connect_value(const VYRWCHAR* v) {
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

bool db_server_is_attributes(const VYRWCHAR* server) {
  for (const VYRWCHAR* s = server; s && *s; ++s)
    if (*s == u'=') return true;
  return false;
}

void db_wipe(VYRWCHAR* s, size_t n) {
  volatile VYRWCHAR* p = s;
  for (size_t i = 0; i < n; ++i) p[i] = 0;
}

SQLRETURN db_connect_handle(SQLHDBC hdbc, const VYRWCHAR* server, const VYRWCHAR* user, const VYRWCHAR* password,
                            const char16_t* prefix, const char16_t* suffix) {
  SQLRETURN rc;
  if (db_server_is_attributes(server)) {
    // The server text is the caller's list of connect attributes; only the user and the
    // password are added, each braced.
    std::u16string text = prefix;
    text += vyr::core::wstr(server);
    text += u";UID=" + db_connect_value(user) + u";PWD=" + db_connect_value(password) + suffix;
    rc = SQLDriverConnectW(hdbc, nullptr, reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS, nullptr, 1024, nullptr,
                           SQL_DRIVER_NOPROMPT);
    db_wipe(text.data(), text.size());
  } else {
    rc = SQLConnectW(hdbc, sqlw(const_cast<VYRWCHAR*>(server)), SQL_NTS, sqlw(const_cast<VYRWCHAR*>(user)), SQL_NTS,
                     sqlw(const_cast<VYRWCHAR*>(password)), SQL_NTS);
  }
  return rc;
}

void db_read_dbms_identity(DB_INSTANCE* inst) {
  VyrErrlog* log = inst->common.log;
  SQLHDBC hdbc = inst->conn.hdbc;
  get_info_text(hdbc, SQL_SERVER_NAME, inst->server_name, 514);
  get_info_text(hdbc, SQL_DATABASE_NAME, inst->database_name, 66);
  get_info_text(hdbc, SQL_DBMS_NAME, inst->dbms_name, 322);
  get_info_text(hdbc, SQL_DBMS_VER, inst->dbms_version, 322);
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
}

void db_keep_password(DB_INSTANCE* inst) {
  // A fresh key per instance: the record never holds the password in clear.
  uint8_t* key = reinterpret_cast<uint8_t*>(inst->password_key);
  const size_t bytes = sizeof inst->password_key;
  size_t got = 0;
  while (got < bytes) {
    ssize_t n = getrandom(key + got, bytes - got, 0);
    if (n <= 0) break;
    got += size_t(n);
  }
  for (size_t i = 0; i < LIGHT_PASSWORD_LEN; ++i) inst->password[i] ^= inst->password_key[i];
  inst->password_masked = 1;
}

void db_reveal_password(const DB_INSTANCE* inst, VYRWCHAR* out) {
  for (size_t i = 0; i < LIGHT_PASSWORD_LEN; ++i)
    out[i] = inst->password_masked ? VYRWCHAR(inst->password[i] ^ inst->password_key[i]) : inst->password[i];
}

#define LIGHT_FAMILY "dbinstance_io"

int db_alloc_environment(DB_INSTANCE* inst) {
  LIGHT_CONNECTION* c = &inst->conn;
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &c->henv);
  if (!db_cli_ok(rc)) {
    c->henv = SQL_NULL_HENV;
    return QO_DB_IO_ERROR;
  }
  rc = SQLSetEnvAttr(c->henv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!db_cli_ok(rc)) return db_cli_connection_failure(inst, rc);
  return 0;
}

int db_alloc_connection(DB_INSTANCE* inst) {
  LIGHT_CONNECTION* c = &inst->conn;
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_DBC, c->henv, &c->hdbc);
  if (!db_cli_ok(rc)) {
    c->hdbc = SQL_NULL_HDBC;
    return QO_DB_IO_ERROR;
  }
  return 0;
}

int db_disconnect(DB_INSTANCE* inst) {
  LIGHT_CONNECTION* c = &inst->conn;
  SQLRETURN rc;
  if (c->hdbc) {
    if (inst->connected) {
      rc = SQLDisconnect(c->hdbc);
      if (!db_cli_ok(rc)) return LIGHT_EXIT(inst, db_cli_connection_failure(inst, rc));
      inst->connected = 0;
    }
    rc = SQLFreeHandle(SQL_HANDLE_DBC, c->hdbc);
    if (!db_cli_ok(rc)) return LIGHT_EXIT(inst, db_cli_connection_failure(inst, rc));
    c->hdbc = SQL_NULL_HDBC;
  }
  if (c->henv) {
    rc = SQLFreeHandle(SQL_HANDLE_ENV, c->henv);
    if (!db_cli_ok(rc)) return LIGHT_EXIT(inst, QO_DB_IO_ERROR);
    c->henv = SQL_NULL_HENV;
  }
  return LIGHT_EXIT(inst, 0);
}

#undef LIGHT_FAMILY  // the trace family of this file only

}  // namespace vyr::light
