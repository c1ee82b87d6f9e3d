/*
 * Opens and closes the two connections of an instance. db_connect allocates the handles, sets
 * their attributes, connects both with the same text, questions the primary about the data source
 * and last extends the function path. Failed driver calls go through one helper, which records the
 * connection's diagnostics as the extended error and chooses the code to return. Handles allocated
 * before a failure stay in the instance until db_disconnect frees them.
 */
#include "connection/db2_connect.h"

#include <sql.h>
#include <sqlext.h>

#include "connection/db2_cli_profile.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_calls.h"
#include "vyr/odbc/cli_session.h"

namespace vyr::db2 {

namespace {

// Connection attribute: how an XML value's white space is parsed (primary only).
constexpr SQLINTEGER kAttrImplicitXmlParse = 2553;
// Adds the schema at the end of the current path instead of replacing the path, so the schemas
// already there are still searched first.
constexpr char16_t kFunctionPath[] = u"set CURRENT FUNCTION PATH = CURRENT FUNCTION PATH, 'db2gse'";

// The failure exit: the diagnostics of the connection become the extended error.
int failed(DB_INSTANCE* inst, SQLHANDLE handle, SQLSMALLINT type, const char* message) {
  // A null message means that only the diagnostics are logged, by db_cli_set_instance_xerr below.
  if (message) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s", message);
  DB_CLI_ERROR e{};
  e.return_code = SQL_ERROR;
  // Without a connection handle there is nothing to read: the record keeps its empty state and the
  // result is QO_DB_IO_ERROR.
  if (type == SQL_HANDLE_DBC && handle) {
    char state[6] = {};
    int32_t native = 0;
    if (vyr::odbc::cli_diagnostic_record(type, handle, state, &native, e.message, kCliMessageLen)) {
      for (int i = 0; i < 5 && state[i]; ++i) e.sqlstate[i] = static_cast<VYRWCHAR>(state[i]);
      e.native = native;
    }
    db_wstr_trim_right(e.message);
  }
  db_cli_set_instance_xerr(inst, e);
  // These codes apply to connecting only: 08004 means an unusable data source here, while the
  // execute map takes it for a lost connection.
  const std::u16string state = vyr::core::wstr(e.sqlstate);
  if (state == u"08001" || state == u"28000") return QO_INVALID_USER;
  if (state == u"08004") return QO_DATASOURCE_UNUSABLE;
  return QO_DB_IO_ERROR;
}

// The buffer is an SQLUSMALLINT, so only information types that SQLGetInfo answers with a 16-bit
// number may be asked for here.
SQLRETURN number_info(DB_INSTANCE* inst, SQLUSMALLINT type, SQLUSMALLINT* value) {
  *value = 0;
  return db2_cli_profile().calls(inst).get_info(inst->primary, type, value, sizeof *value, nullptr);
}

}  // namespace

// The value a}b becomes {a}}b}; an opening brace needs no doubling, and an empty value becomes {}.
std::u16string db_connect_value(std::u16string_view value) {
  std::u16string out = u"{";
  for (char16_t c : value) {
    out += c;
    if (c == u'}') out += u'}';
  }
  return out + u"}";
}

std::u16string db_connection_text(bool driver_string, std::u16string_view text, std::u16string_view user,
                                  std::u16string_view password) {
  std::u16string out = u"DRIVER={IBM DB2 ODBC DRIVER};";
  // A driver string goes in as it is because it holds keywords of its own; a database name is a
  // value, so sales becomes DATABASE={sales}.
  out += driver_string ? std::u16string(text) + u";" : u"DATABASE=" + db_connect_value(text) + u";";
  return out + u"UID=" + db_connect_value(user) + u";PWD=" + db_connect_value(password) + u";";
}

int db_connect(DB_INSTANCE* inst, bool driver_string, std::u16string_view text, std::u16string_view user,
               std::u16string_view password) {
  VYR_ERRLOG* log = inst->common.log;
  if (!SQL_SUCCEEDED(vyr::odbc::cli_allocate_environment(&inst->environment)))
    return failed(inst, nullptr, 0, "db_connect: Error allocating environment\n");
  for (SQLHDBC* slot : {&inst->primary, &inst->autonomous}) {
    if (!SQL_SUCCEEDED(vyr::odbc::cli_allocate_connection(inst->environment, slot)))
      return failed(inst, nullptr, 0, "db_connect: Error allocating connection\n");
    // Autocommit goes off before the handle is connected, so no statement can run on it in
    // autocommit mode.
    if (!SQL_SUCCEEDED(vyr::odbc::cli_set_connect_attr(*slot, SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF)))
      return failed(inst, *slot, SQL_HANDLE_DBC, "db_connect: Error setting SQL_AUTOCOMMIT option\n");
    // XML values keep their white space on the primary connection, which reads them.
    if (slot == &inst->primary &&
        !SQL_SUCCEEDED(vyr::odbc::cli_set_connect_text(*slot, kAttrImplicitXmlParse, u"PRESERVE WHITESPACE")))
      return failed(inst, *slot, SQL_HANDLE_DBC,
                    "db_connect: Error setting SQL_ATTR_CURRENT_IMPLICIT_XMLPARSE_OPTION option\n");
  }
  const std::u16string connect_text = db_connection_text(driver_string, text, user, password);
  for (SQLHDBC connection : {inst->primary, inst->autonomous})
    if (!SQL_SUCCEEDED(vyr::odbc::cli_driver_connect(connection, connect_text)))
      return failed(inst, connection, SQL_HANDLE_DBC, nullptr);
  SQLUSMALLINT value = 0;
  if (!SQL_SUCCEEDED(number_info(inst, SQL_TXN_CAPABLE, &value)))
    return failed(inst, inst->primary, SQL_HANDLE_DBC,
                  "db_connect: Error determining if data source supports rollbacks.\n");
  // SQL_TC_NONE is 0, so any other answer means that the source supports transactions in some
  // form.
  inst->transactions_supported = value != 0;
  if (!SQL_SUCCEEDED(number_info(inst, SQL_CURSOR_COMMIT_BEHAVIOR, &value)))
    return failed(inst, inst->primary, SQL_HANDLE_DBC,
                  "db_connect: Error determining data source cursor commit behavior.\n");
  // Under the other behaviours a commit would close or delete cursors that are still being
  // fetched. The call itself succeeded, so there are no diagnostics to record and the refusal is
  // only logged.
  if (value != SQL_CB_PRESERVE) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR,
                     "db_connect (%d), Data source is not configured to preserve cursors at transaction "
                     "boundaries.\n",
                     QO_DATASOURCE_UNUSABLE);
    return QO_DATASOURCE_UNUSABLE;
  }
  if (!SQL_SUCCEEDED(number_info(inst, SQL_IDENTIFIER_CASE, &value)))
    return failed(inst, inst->primary, SQL_HANDLE_DBC, nullptr);
  // identifiers_upper can express just two foldings, so a source with mixed or case-sensitive
  // identifiers is refused.
  if (value != SQL_IC_UPPER && value != SQL_IC_LOWER) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "SQLGetInfo - unexpected SQL_IDENTIFIER_CASE value (%d).\n", int(value));
    return QO_DATASOURCE_UNUSABLE;
  }
  inst->identifiers_upper = value == SQL_IC_UPPER;
  // The Spatial Extender's functions resolve without a schema on both connections; its
  // own user has them on its path already.
  if (vyr::core::wequal_nocase(user, u"DB2GSE")) return 0;
  // The path belongs to a session, so each connection needs its own statement; the first failure
  // ends the connect with that code.
  for (SQLHDBC connection : {inst->primary, inst->autonomous})
    if (int rc = db2_cli_profile().execute_on(inst, connection, kFunctionPath)) return rc;
  return 0;
}

int db_disconnect(DB_INSTANCE* inst) {
  int rc = 0;
  for (SQLHDBC* slot : {&inst->primary, &inst->autonomous}) {
    // A slot can be null when db_connect stopped early or the instance was already disconnected.
    if (!*slot) continue;
    // Nothing is left half-written: what cannot be committed is undone.
    if (!SQL_SUCCEEDED(vyr::odbc::cli_end_transaction(*slot, true))) {
      (void)failed(inst, *slot, SQL_HANDLE_DBC, nullptr);
      (void)vyr::odbc::cli_end_transaction(*slot, false);
      // The diagnostics were read before the rollback because another call on the handle replaces
      // them. The loop goes on, so the connection is still freed and the other one is ended too.
      rc = QO_DB_IO_ERROR;
    }
    vyr::odbc::cli_free_connection(slot, true);
  }
  // The environment goes last, since ODBC does not free one that still has connections allocated.
  vyr::odbc::cli_pool_free(inst);
  if (inst->environment) vyr::odbc::cli_free_environment(&inst->environment);
  return rc;
}

}  // namespace vyr::db2
