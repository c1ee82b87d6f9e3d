#include "vyr/light/odbc/light_profile.h"

#include <cstring>

#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/light/odbc/backend.h"

namespace vyr::light {

vyr::odbc::CliSession* LightCliProfile::session(DB_INSTANCE* inst) const {
  if (!inst) return nullptr;
  return static_cast<LightBackend&>(vyr::common::backend()).cli_session(inst);
}

VYR_ERRLOG* LightCliProfile::log(DB_INSTANCE* inst) const { return inst ? common_state(inst)->log : nullptr; }

int LightCliProfile::diagnose(DB_INSTANCE* inst, DB_STREAM* stream, SQLSMALLINT handle_type, SQLHANDLE handle,
                              SQLHDBC failed, int report, vyr::common::CursorError* record) const {
  // Read through the client's own diagnostic call: a client library of its own reads
  // only its handles.
  DB_CLI_ERROR e;
  std::memset(&e, 0, sizeof e);
  if (inst) {
    const vyr::odbc::CliCalls& cli = calls(inst);
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!db_cli_ok(cli.get_diag_rec(handle_type, handle, 1, reinterpret_cast<SQLWCHAR*>(e.sqlstate), &native,
                                    reinterpret_cast<SQLWCHAR*>(e.message), DB_CLI_MESSAGE_LEN, &length))) {
      e.sqlstate[0] = 0;
      e.message[0] = 0;
    } else {
      e.native_error = native;
    }
    e.sqlstate[5] = 0;
    e.message[DB_CLI_MESSAGE_LEN - 1] = 0;
  }
  int code = light_map_sqlstate(*sqlstates, e.sqlstate, e.native_error);
  // A driver may report a session the server ended as a general error; the connection's
  // own "dead" attribute tells a lost connection from a failed statement (a client
  // without that attribute tells it by SQLSTATE alone).
  if (code == QO_DB_IO_ERROR && failed && inst) {
    const vyr::odbc::CliCalls& cli = calls(inst);
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (cli.get_connect_attr &&
        db_cli_ok(cli.get_connect_attr(failed, SQL_ATTR_CONNECTION_DEAD, &dead, SQL_IS_UINTEGER, nullptr)) &&
        dead == SQL_CD_TRUE)
      code = QO_DB_CONNECTION_LOST;
  }
  if (record) {
    record->code = code;
    for (int i = 0; i < 5; ++i) record->sqlstate[i] = char(e.sqlstate[i]);
    record->sqlstate[5] = 0;
    record->native = e.native_error;
    record->message = e.message;
  }
  // A light build keeps every failure it was asked about as the extended error, a
  // prepare's included: a stream's statement in the stream's alone, any other in the
  // instance's.
  if (report != 0) {
    if (stream && (report & vyr::odbc::kReportToStream)) db_cli_set_stream_xerr(stream, e);
    else db_cli_set_instance_xerr(inst, e);
  }
  return code;
}

int LightCliProfile::trace_record(DB_INSTANCE* inst, std::u16string_view sql, SQLHSTMT, int32_t) const {
  LIGHT_CONNECTION* c = light_connection(inst);
  VYR_ERRLOG* l = log(inst);
  if (c && l && (c->sql_trace || c->exit_trace_always)) {
    const std::u16string text(sql);
    MUB_print_vyrerr(l, VYR_LOG_DIAG, "INFO    db_cli_prepare_stmt { .\\dbcli_io[%d] }\n\n{ %U }\n\n", __LINE__,
                     text.c_str());
  }
  return 0;
}

}  // namespace vyr::light
