// The Altibase connect: the client's environment and connection, the trace level read
// for the log only (this build writes no trace lines), the connect by connect string or
// data-source name, and the DBMS's identity with its version kept in five parts.
#include <cstdlib>
#include <cstring>
#include <string>

#include "connection/ab_cli.h"
#include "connection/ab_instance.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::altibase {

namespace {

// "Trace             : Info,All": the kinds the level asks for, in bit order.
void log_trace_level(VyrErrlog* log) {
  LIGHT_CONNECTION levels{};
  light_read_trace_level(&levels, "ABDBTRACELEVEL");
  std::string kinds;
  for (auto [on, name] : {std::pair{levels.sql_trace, "Info"}, std::pair{levels.exit_trace_on_error, "Errors"},
                          std::pair{levels.exit_trace_always, "All"}}) {
    if (!on) continue;
    if (!kinds.empty()) kinds += ',';
    kinds += name;
  }
  if (!kinds.empty()) MUB_print_vyrerr(log, VYR_LOG_ERROR, "Trace             : %s\n", kinds.c_str());
}

}  // namespace

int db_connect(DB_INSTANCE* inst) {
  VyrErrlog* log = inst->common.log;
  LIGHT_CONNECTION* c = &inst->conn;
  MUB_print_vyrerr(log, VYR_LOG_ERROR,
                   "\n===================================\n    CONNECTING TO ALTIBASE DBMS    \n"
                   "===================================\n\n");
  if (int rc = db_cli_attach(inst)) return rc;
  c->ddl_direct = 1;
  if (int rc = vyr::light::db_alloc_environment(inst)) return rc;
  if (int rc = vyr::light::db_alloc_connection(inst)) return rc;
  log_trace_level(log);

  SQLRETURN rc =
      vyr::light::db_connect_handle(light_cli(c), c->hdbc, inst->server, inst->user, inst->password, u"", u"");
  // Nothing connects again later: the password leaves the record now.
  light_wipe(inst->password, LIGHT_PASSWORD_LEN);
  if (!db_cli_ok(rc)) return db_cli_connection_failure(inst, rc);
  inst->connected = 1;

  LightSessionFacts facts{&inst->txn_capable, &inst->cursor_commit_preserve, inst->server_name,
                          nullptr, inst->dbms_name, inst->dbms_version};
  facts.server_name_info = SQL_DATA_SOURCE_NAME;
  if (int frc = light_read_session_facts(inst, c, facts)) return frc;
  const DbmsVersionParts v = db_split_dbms_version(inst->dbms_version);
  std::memcpy(inst->dbms_version_parts, v.parts, sizeof v.parts);
  inst->dbms_major = v.parts[0];
  inst->dbms_minor = v.parts[1];
  inst->dbms_release = v.parts[2];
  light_log_session_facts(inst, facts, inst->dbms_major, inst->dbms_minor, inst->dbms_release);
  return 0;
}

}  // namespace vyr::altibase
