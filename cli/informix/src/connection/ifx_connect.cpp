/*
 * Opens and closes an instance's two connections, which share one environment. open_both allocates
 * both handles, connects them by a driver string or a data source name, asks the primary what the
 * source can do and sets the lock mode on both. On a failure it returns at once, with the code
 * also in the record, and leaves what it had opened in place. db_connect then calls db_disconnect,
 * which learns from the bits in inst->connected which handles had connected.
 */
#include "connection/ifx_connect.h"

#include <cstdlib>

#include "connection/ifx_cli_profile.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

constexpr char16_t kDriver[] = u"DRIVER={IBM INFORMIX ODBC DRIVER};";
constexpr char16_t kLockWait[] = u"SET LOCK MODE TO WAIT";

// Doubles each closing brace so that the value cannot end its own quoting: a}b becomes {a}}b}, and
// a ";" inside stays part of the value.
void append_braced(std::u16string* out, std::u16string_view value) {
  out->push_back(u'{');
  for (char16_t c : value) {
    out->push_back(c);
    if (c == u'}') out->push_back(u'}');
  }
  out->push_back(u'}');
}

// The key of every attribute of a "key=value;..." text, compared without case.
bool names_key(std::u16string_view attributes, std::u16string_view key) {
  size_t start = 0;
  while (start < attributes.size()) {
    size_t end = attributes.find(u';', start);
    if (end == std::u16string_view::npos) end = attributes.size();
    std::u16string_view item = attributes.substr(start, end - start);
    size_t eq = item.find(u'=');
    // Without a "=" the position is npos, and the whole item counts as the name.
    std::u16string_view name = item.substr(0, eq);
    while (!name.empty() && name.front() == u' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == u' ') name.remove_suffix(1);
    // In "SERVER=x; uid =y" the second name is trimmed to uid and so matches UID.
    if (vyr::core::wequal_nocase(std::u16string(name), std::u16string(key))) return true;
    start = end + 1;
  }
  return false;
}

// Writes through a volatile pointer, since a compiler may drop plain writes to memory that is not
// read again. The zeros must go in before clear, which sets the size to 0.
void wipe(std::u16string* s) {
  volatile char16_t* p = s->data();
  for (size_t i = 0; i < s->size(); ++i) p[i] = 0;
  s->clear();
}

// The record of a failed connection call, as the extended error: -51.
int connection_failure(DB_INSTANCE* inst, SQLHDBC connection, vyr::common::CursorError* record) {
  // With no connection handle the diagnostics are read from the environment, the handle on which
  // the allocation failed.
  cli_profile().diagnose(inst, nullptr, connection ? SQL_HANDLE_DBC : SQL_HANDLE_ENV,
                         connection ? SQLHANDLE(connection) : SQLHANDLE(inst->environment), connection,
                         vyr::odbc::kReportAlways, record);
  record->code = QO_DB_IO_ERROR;
  return QO_DB_IO_ERROR;
}

// For refusals decided here rather than by the driver; the text needs one %d, which receives the
// code.
int refuse(DB_INSTANCE* inst, int code, const char* text, vyr::common::CursorError* record) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, text, code);
  record->code = code;
  return code;
}

int open_both(DB_INSTANCE* inst, std::u16string_view text, const VYRWCHAR* user, const VYRWCHAR* password,
              bool driver_string, vyr::common::CursorError* record) {
  VYR_ERRLOG* log = inst->common.log;
  const vyr::odbc::CliCalls& cli = cli_profile().calls(inst);
  if (!SQL_SUCCEEDED(vyr::odbc::cli_allocate_environment(&inst->environment))) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "db_connect: Error allocating environment\n");
    record->code = QO_DB_IO_ERROR;
    return QO_DB_IO_ERROR;
  }
  for (SQLHDBC* slot : {&inst->primary, &inst->autonomous}) {
    if (!SQL_SUCCEEDED(vyr::odbc::cli_allocate_connection(inst->environment, slot))) {
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "db_connect: Error allocating connection\n");
      return connection_failure(inst, nullptr, record);
    }
    // Set before the handle connects, so that no statement on it runs in autocommit mode.
    if (!SQL_SUCCEEDED(vyr::odbc::cli_set_connect_attr(*slot, SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF))) {
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "db_connect: Error setting SQL_AUTOCOMMIT option\n");
      return connection_failure(inst, *slot, record);
    }
  }
  std::u16string connect;
  std::u16string dsn;
  if (driver_string) {
    if (int rc = db_connect_string(text, vyr::core::wstr(user), vyr::core::wstr(password), &connect)) {
      record->code = rc;
      return rc;
    }
  } else {
    dsn = std::u16string(text);
    // An empty name falls back to VYR_DATABASE, and to vyr where that is unset or empty.
    if (dsn.empty()) {
      const char* env = std::getenv("VYR_DATABASE");
      dsn = env && env[0] ? vyr::core::widen(env) : std::u16string(u"vyr");
    }
    // Tested after the fallback, so the variable may hold this marker too.
    if (dsn == u"null=database") dsn = vyr::core::wstr(inst->admin_database);
    if (!vyr::core::wequal_nocase(dsn, vyr::core::wstr(inst->admin_database)))
      return refuse(inst, QO_INVALID_DATABASE, "db_connect (%d), the database is not the admin database.\n",
                    record);
    if ((!user || !user[0]) && inst->brokered)
      return refuse(inst, QO_INVALID_USER,
                    "db_connect (%d), Operating system authentication not supported for dezor brokered "
                    "connections.\n",
                    record);
  }
  // In the order of the connections below: 1 for the primary, 2 for the secondary. If the
  // secondary fails, connected stays 1 and db_disconnect knows that just the primary had
  // connected.
  const int bits[] = {1, 2};
  int n = 0;
  for (SQLHDBC connection : {inst->primary, inst->autonomous}) {
    SQLRETURN r;
    if (driver_string) {
      r = vyr::odbc::cli_driver_connect(connection, connect);
    } else {
      // Copied anew for each connection, because the password copy is wiped after each call,
      // before its result is looked at.
      std::u16string u = vyr::core::wstr(user), p = vyr::core::wstr(password);
      r = cli.connect(connection, reinterpret_cast<SQLWCHAR*>(dsn.data()), SQL_NTS,
                      reinterpret_cast<SQLWCHAR*>(u.data()), SQL_NTS, reinterpret_cast<SQLWCHAR*>(p.data()),
                      SQL_NTS);
      wipe(&p);
    }
    if (!SQL_SUCCEEDED(r)) {
      // The driver string holds the password, so it is wiped on this way out as well as after the
      // loop; for a data source name it is empty.
      wipe(&connect);
      return connection_failure(inst, connection, record);
    }
    inst->connected |= bits[n++];
  }
  wipe(&connect);
  // ODBC returns the three answers asked for below as 16-bit values, so one variable serves them
  // in turn and must be read before the next call.
  SQLUSMALLINT answer = 0;
  if (!SQL_SUCCEEDED(cli.get_info(inst->primary, SQL_TXN_CAPABLE, &answer, sizeof answer, nullptr))) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "db_connect: Error determining if data source supports rollbacks.\n");
    return connection_failure(inst, inst->primary, record);
  }
  inst->supports_transactions = answer != SQL_TC_NONE;
  if (!SQL_SUCCEEDED(cli.get_info(inst->primary, SQL_CURSOR_COMMIT_BEHAVIOR, &answer, sizeof answer, nullptr))) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "db_connect: Error determining data source cursor commit behavior.\n");
    return connection_failure(inst, inst->primary, record);
  }
  inst->cursors_preserved = answer == SQL_CB_PRESERVE;
  // A source that closes or deletes its cursors at a commit is refused, since cursors here have to
  // outlive the transaction that opened them.
  if (!inst->cursors_preserved)
    return refuse(inst, QO_DATASOURCE_UNUSABLE,
                  "db_connect (%d), Data source is not configured to preserve cursors at transaction "
                  "boundaries.\n",
                  record);
  if (!SQL_SUCCEEDED(cli.get_info(inst->primary, SQL_IDENTIFIER_CASE, &answer, sizeof answer, nullptr)))
    return connection_failure(inst, inst->primary, record);
  // identifiers_upper can tell just two cases apart, so a source with mixed-case or case-sensitive
  // identifiers is refused.
  if (answer != SQL_IC_UPPER && answer != SQL_IC_LOWER)
    return refuse(inst, QO_DATASOURCE_UNUSABLE, "SQLGetInfo - unexpected SQL_IDENTIFIER_CASE value (%d).\n",
                  record);
  inst->identifiers_upper = answer == SQL_IC_UPPER;
  // Both connections need it: without the setting Informix fails a statement at once when it meets
  // another session's lock, instead of waiting.
  for (SQLHDBC connection : {inst->primary, inst->autonomous})
    if (vyr::odbc::cli_execute_direct_on_connection(inst, connection, kLockWait) != 0) {
      record->code = QO_DB_IO_ERROR;
      // This call is not given the record, so the driver's number and message are copied from the
      // instance's extended error.
      record->native = inst->common.xerr.dbms_code;
      record->message = vyr::core::wstr(inst->common.xerr.message);
      return QO_DB_IO_ERROR;
    }
  return 0;
}

}  // namespace

int db_connect_string(std::u16string_view attributes, std::u16string_view user, std::u16string_view password,
                      std::u16string* out) {
  // Checked before anything is written, so a refusal leaves the output as it was. These three keys
  // are set here alone, and the attributes may not bring a second value for them.
  for (std::u16string_view key : {u"DRIVER", u"UID", u"PWD"})
    if (names_key(attributes, key)) return QO_INVALID_PARAM_VALUE;
  out->assign(kDriver);
  out->append(attributes);
  // "SERVER=a" gets a ";" so that UID starts an attribute of its own; "SERVER=a;" and an empty
  // text are left as they are.
  if (!attributes.empty() && attributes.back() != u';') out->push_back(u';');
  out->append(u"UID=");
  append_braced(out, user);
  out->append(u";PWD=");
  append_braced(out, password);
  out->append(u";CURSORBEHAVIOR=1;");
  return 0;
}

int db_connect(DB_INSTANCE* inst, std::u16string_view text, const VYRWCHAR* user, const VYRWCHAR* password,
               bool driver_string, vyr::common::CursorError* record) {
  record->clear();
  const int rc = open_both(inst, text, user, password, driver_string, record);
  // Frees whatever was opened before the failure, so the caller has nothing to close after an
  // error.
  if (rc != 0) db_disconnect(inst);
  return rc;
}

void db_disconnect(DB_INSTANCE* inst) {
  // Both connections go before the environment, which ODBC does not free while a connection handle
  // on it remains.
  vyr::odbc::cli_free_connection(&inst->autonomous, (inst->connected & 2) != 0);
  vyr::odbc::cli_free_connection(&inst->primary, (inst->connected & 1) != 0);
  inst->connected = 0;
  vyr::odbc::cli_free_environment(&inst->environment);
}

}  // namespace vyr::informix
