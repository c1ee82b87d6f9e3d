// The ODBC connects of a Netezza instance: the instance's own, with the search path of
// the spatial functions, and one more for every stream, listed in the instance so that
// the server test reaches each of them.
#include <cstdlib>
#include <cstdio>
#include <iterator>
#include <string>

#include "connection/nz_instance.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

#define NZ_FAMILY "dbinstance_io"

namespace {

constexpr const char16_t* kDriverPrefix = u"DRIVER={NetezzaSQL};";

// A failed call on a stream's connection handle: its diagnostic becomes the stream's
// extended error, the mapped code.
int stream_failed(DB_STREAM* stream, SQLSMALLINT type, SQLHANDLE handle, SQLRETURN rc) {
  DB_INSTANCE* inst = stream->common.instance;
  DB_CLI_ERROR e = odbc_handle_error(inst, type, handle, rc);
  db_cli_set_stream_xerr(stream, e);
  return db_cli_error_code(inst, e);
}

// The spatial functions' schemas on the search path; releases from 7.0.3 on also take
// the package's own. A failure is the stream's extended error when a stream's connection
// is set up, else the instance's.
int set_search_path(DB_INSTANCE* inst, DB_STREAM* stream, SQLHDBC hdbc) {
  const bool older = inst->dbms_major < 7 || (inst->dbms_major == 7 && inst->dbms_minor == 0 && inst->dbms_release < 3);
  return vyr::odbc::cli_execute_direct_on_connection(
      inst, stream, hdbc, older ? u"SET PATH = CURRENT_CATALOG, INZA" : u"SET PATH = CURRENT_CATALOG, INZA, INZA.INZA");
}

// Connects a handle with the instance's server text, user and password.
SQLRETURN connect_handle(const DB_INSTANCE* inst, SQLHDBC hdbc) {
  VYRWCHAR password[LIGHT_PASSWORD_LEN];
  vyr::light::db_reveal_password(inst, password);
  SQLRETURN rc =
      vyr::light::db_connect_handle(light_odbc_calls(), hdbc, inst->server, inst->user, password, kDriverPrefix, u";");
  light_wipe(password, LIGHT_PASSWORD_LEN);
  return rc;
}

}  // namespace

namespace vyr::netezza {

int db_connect(DB_INSTANCE* inst) {
  VyrErrlog* log = inst->common.log;
  LIGHT_CONNECTION* c = &inst->conn;
  MUB_print_vyrerr(log, VYR_LOG_ERROR,
                   "\n==================================\n    CONNECTING TO NETEZZA DBMS    \n"
                   "==================================\n\n");
  if (int rc = vyr::light::db_alloc_environment(inst)) return NZ_EXIT(inst, rc);
  if (int rc = vyr::light::db_alloc_connection(inst)) return NZ_EXIT(inst, rc);
  light_read_trace_level(c, "NZDBTRACELEVEL");
  c->exit_at_error_level = 1;

  // Streams connect again later: the password stays, masked, until the close.
  vyr::light::db_keep_password(inst);
  SQLRETURN rc = connect_handle(inst, c->hdbc);
  if (!db_cli_ok(rc)) return NZ_EXIT(inst, db_cli_connection_failure(inst, rc));
  inst->connected = 1;
  // The driver manager's call trace starts after the connect, which it would show.
  if (int trc = light_connect_trace(inst, c, "NZSQLTRACEFILE")) return NZ_EXIT(inst, trc);

  SQLUSMALLINT ident_case = 0;
  rc = light_cli(c).get_info(c->hdbc, SQL_IDENTIFIER_CASE, &ident_case, sizeof ident_case, nullptr);
  if (!db_cli_ok(rc)) return NZ_EXIT(inst, db_cli_connection_failure(inst, rc));
  if (ident_case == SQL_IC_UPPER) {
    inst->identifier_upper = 1;
  } else if (ident_case == SQL_IC_LOWER) {
    inst->identifier_upper = 0;
  } else {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "SQLGetInfo - unexpected SQL_IDENTIFIER_CASE value (%d).\n",
                     static_cast<int>(ident_case));
    return NZ_EXIT(inst, QO_DATASOURCE_UNUSABLE);
  }

  if (int frc = vyr::light::db_read_dbms_identity(inst)) return NZ_EXIT(inst, frc);
  int prc = set_search_path(inst, nullptr, c->hdbc);
  return NZ_EXIT(inst, prc);
}

int db_stream_connect(DB_STREAM* stream) {
  DB_INSTANCE* inst = stream->common.instance;
  const LIGHT_CLI_CALLS& cli = light_cli(inst);
  SQLHDBC hdbc = SQL_NULL_HDBC;
  SQLRETURN rc = cli.alloc_handle(SQL_HANDLE_DBC, inst->conn.henv, &hdbc);
  if (!db_cli_ok(rc)) return NZ_EXIT(stream, stream_failed(stream, SQL_HANDLE_ENV, inst->conn.henv, rc));
  auto drop = [&] {
    cli.free_handle(SQL_HANDLE_DBC, hdbc);
  };
  rc = connect_handle(inst, hdbc);
  if (!db_cli_ok(rc)) {
    int code = stream_failed(stream, SQL_HANDLE_DBC, hdbc, rc);
    drop();
    return NZ_EXIT(stream, code);
  }
  int prc = set_search_path(inst, stream, hdbc);
  auto* node = prc == 0 ? static_cast<LIGHT_STREAM_CONNECTION*>(std::calloc(1, sizeof(LIGHT_STREAM_CONNECTION)))
                        : nullptr;
  if (!node) {
    cli.disconnect(hdbc);
    drop();
    return NZ_EXIT(stream, prc ? prc : QO_OUT_OF_MEMORY);
  }
  node->hdbc = hdbc;
  node->next = inst->stream_connections;
  inst->stream_connections = node;
  stream->hdbc = hdbc;
  return NZ_EXIT(stream, 0);
}

int db_stream_disconnect(DB_STREAM* stream) {
  DB_INSTANCE* inst = stream->common.instance;
  SQLHDBC hdbc = stream->hdbc;
  if (!hdbc) return NZ_EXIT(stream, 0);
  for (LIGHT_STREAM_CONNECTION** p = &inst->stream_connections; *p; p = &(*p)->next) {
    if ((*p)->hdbc != hdbc) continue;
    LIGHT_STREAM_CONNECTION* gone = *p;
    *p = gone->next;
    std::free(gone);
    break;
  }
  stream->hdbc = SQL_NULL_HDBC;
  const LIGHT_CLI_CALLS& cli = light_cli(inst);
  SQLRETURN rc = cli.disconnect(hdbc);
  int result = db_cli_ok(rc) ? 0 : stream_failed(stream, SQL_HANDLE_DBC, hdbc, rc);
  cli.free_handle(SQL_HANDLE_DBC, hdbc);
  return NZ_EXIT(stream, result);
}

int S_test_hdbc(DB_INSTANCE* inst, int32_t number, SQLHDBC hdbc) {
  std::u16string sql = u"SELECT CURRENT_TIMESTAMP, ";
  for (char ch : std::to_string(number)) sql += char16_t(ch);
  sql += u" FROM _v_dual";
  return NZ_EXIT(inst, vyr::odbc::cli_execute_direct_on_connection(inst, hdbc, sql));
}

int S_check_spatial_version(DB_INSTANCE* inst) {
  VYRWCHAR version[129] = {};
  int rc = vyr::light::db_session_value(inst, u"SELECT ST_VERSION()", SQL_C_WCHAR, version, SQLLEN(std::size(version)));
  if (rc != 0) return NZ_EXIT(inst, rc);
  inst->vyr_st_functions = MUB_wa_strcasestr(version, "TULO") ? 1 : 0;
  if (inst->conn.exit_trace_always || inst->conn.sql_trace)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "INFO    S_check_spatial_version { .\\dbinstance_io[%d] }\n\n{ Spatial Version: %U }\n\n",
                     __LINE__, version);
  return NZ_EXIT(inst, 0);
}

}  // namespace vyr::netezza

#undef NZ_FAMILY  // the trace family of this file only
