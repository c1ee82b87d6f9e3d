/*
 * Prepares connection values and records what the server says of itself. Client calls go through
 * the table light_cli picks for the connection, so the connection's own table wins over the common
 * one. LightSessionFacts only points at buffers of the caller: light_read_session_facts fills them
 * and light_log_session_facts prints them, so the read has to come first.
 */
#include "vyr/light/odbc/light_connect.h"

#include <cstdlib>

#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/format.h"
#include "vyr/core/wstring.h"

namespace {

// The size is in bytes, two to a character. A failed read gives an empty text, not an error, and
// the last character is zeroed whatever the call wrote: 66 bytes put that terminator at index 32.
void get_info_text(const LIGHT_CLI_CALLS& cli, SQLHDBC hdbc, SQLUSMALLINT type, VYRWCHAR* out, SQLSMALLINT bytes) {
  SQLSMALLINT len = 0;
  out[0] = 0;
  if (!db_cli_ok(cli.get_info_text(hdbc, type, out, bytes, &len))) out[0] = 0;
  out[bytes / 2 - 1] = 0;
}

}  // namespace

// Braces a value that a connection string would otherwise split or trim, doubling each closing
// brace inside it: a;b} becomes {a;b}}}.
std::u16string light_connect_value(const VYRWCHAR* v) {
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

bool light_text_holds(const VYRWCHAR* s, VYRWCHAR c) {
  for (; s && *s; ++s)
    if (*s == c) return true;
  return false;
}

// Counts characters, not bytes. The volatile pointer keeps the compiler from dropping writes to
// memory that is not read again.
void light_wipe(VYRWCHAR* s, size_t n) {
  volatile VYRWCHAR* p = s;
  for (size_t i = 0; i < n; ++i) p[i] = 0;
}

int light_connect_trace(DB_INSTANCE* inst, LIGHT_CONNECTION* c, const char* variable) {
  const char* trace_file = std::getenv(variable);
  if (!trace_file) return 0;
  const LIGHT_CLI_CALLS& cli = light_cli(c);
  // The file is named before tracing is switched on, so that the trace goes there from its first
  // line.
  SQLRETURN rc = cli.set_connect_attr(c->hdbc, SQL_ATTR_TRACEFILE, const_cast<char*>(trace_file), SQL_NTS);
  if (db_cli_ok(rc))
    rc = cli.set_connect_attr(c->hdbc, SQL_ATTR_TRACE, reinterpret_cast<SQLPOINTER>(SQL_OPT_TRACE_ON), 0);
  return db_cli_ok(rc) ? 0 : db_cli_connection_failure(inst, rc);
}

int light_read_session_facts(DB_INSTANCE* inst, LIGHT_CONNECTION* c, const LightSessionFacts& f) {
  const LIGHT_CLI_CALLS& cli = light_cli(c);
  SQLUSMALLINT txn = 0, cursor = 0;
  SQLRETURN rc = cli.get_info(c->hdbc, SQL_TXN_CAPABLE, &txn, sizeof txn, nullptr);
  if (!db_cli_ok(rc)) return db_cli_connection_failure(inst, rc);
  *f.txn_capable = txn != 0;
  rc = cli.get_info(c->hdbc, SQL_CURSOR_COMMIT_BEHAVIOR, &cursor, sizeof cursor, nullptr);
  if (!db_cli_ok(rc)) return db_cli_connection_failure(inst, rc);
  *f.cursor_commit_preserve = cursor == SQL_CB_PRESERVE;
  // From here on a failed read no longer fails the call: the text just stays empty. A null
  // database_name means that the build does not ask for it.
  get_info_text(cli, c->hdbc, f.server_name_info, f.server_name, 514);
  if (f.database_name) get_info_text(cli, c->hdbc, SQL_DATABASE_NAME, f.database_name, 66);
  get_info_text(cli, c->hdbc, SQL_DBMS_NAME, f.dbms_name, 322);
  get_info_text(cli, c->hdbc, SQL_DBMS_VER, f.dbms_version, 322);
  return 0;
}

void light_log_session_facts(DB_INSTANCE* inst, const LightSessionFacts& f, int32_t major, int32_t minor,
                             int32_t release) {
  VyrErrlog* log = common_state(inst)->log;
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Dbms_Name         : %U\n", f.dbms_name);
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Dbms_Ver          : %U\n", f.dbms_version);
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Dbms_Major_Version: %d\n", major);
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Dbms_Minor_Version: %d\n", minor);
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Dbms_Release      : %d\n", release);
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Server_Name       : %U\n", f.server_name);
}
