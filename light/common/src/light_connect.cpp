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

}  // namespace

namespace vyr::light {

SQLRETURN db_connect_handle(const LIGHT_CLI_CALLS& cli, SQLHDBC hdbc, const VYRWCHAR* server, const VYRWCHAR* user,
                            const VYRWCHAR* password, const char16_t* prefix, const char16_t* suffix) {
  SQLRETURN rc;
  if (light_text_holds(server, u'=')) {
    // The server text is the caller's list of connect attributes; only the user and the
    // password are added, each braced.
    std::u16string text = prefix;
    text += vyr::core::wstr(server);
    text += u";UID=" + light_connect_value(user) + u";PWD=" + light_connect_value(password) + suffix;
    rc = cli.driver_connect(hdbc, nullptr, reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS, nullptr, 1024, nullptr,
                            SQL_DRIVER_NOPROMPT);
    light_wipe(text.data(), text.size());
  } else {
    rc = cli.connect(hdbc, sqlw(const_cast<VYRWCHAR*>(server)), SQL_NTS, sqlw(const_cast<VYRWCHAR*>(user)), SQL_NTS,
                     sqlw(const_cast<VYRWCHAR*>(password)), SQL_NTS);
  }
  return rc;
}

int db_read_dbms_identity(DB_INSTANCE* inst) {
  const LightSessionFacts facts{&inst->txn_capable, &inst->cursor_commit_preserve, inst->server_name,
                                inst->database_name, inst->dbms_name, inst->dbms_version};
  if (int rc = light_read_session_facts(inst, &inst->conn, facts)) return rc;
  inst->dbms_major = inst->dbms_minor = inst->dbms_release = 0;
  // "15.10.0103": major 15, minor 10, release 103; fields not matched stay 0.
  std::sscanf(vyr::core::narrow(vyr::core::wstr(inst->dbms_version)).c_str(), "%2d.%2d.%4d", &inst->dbms_major,
              &inst->dbms_minor, &inst->dbms_release);
  light_log_session_facts(inst, facts, inst->dbms_major, inst->dbms_minor, inst->dbms_release);
  return 0;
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
  const LIGHT_CLI_CALLS& cli = light_cli(c);
  SQLRETURN rc = cli.alloc_handle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &c->henv);
  if (!db_cli_ok(rc)) {
    c->henv = SQL_NULL_HENV;
    return QO_DB_IO_ERROR;
  }
  rc = cli.set_env_attr(c->henv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!db_cli_ok(rc)) return db_cli_connection_failure(inst, rc);
  return 0;
}

int db_alloc_connection(DB_INSTANCE* inst) {
  LIGHT_CONNECTION* c = &inst->conn;
  SQLRETURN rc = light_cli(c).alloc_handle(SQL_HANDLE_DBC, c->henv, &c->hdbc);
  if (!db_cli_ok(rc)) {
    c->hdbc = SQL_NULL_HDBC;
    return QO_DB_IO_ERROR;
  }
  return 0;
}

int db_disconnect(DB_INSTANCE* inst) {
  return LIGHT_EXIT(inst, light_disconnect(inst, &inst->conn, &inst->connected));
}

#undef LIGHT_FAMILY  // the trace family of this file only

}  // namespace vyr::light
