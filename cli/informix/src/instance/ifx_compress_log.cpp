// The compress log of Informix (vyr/cli/maintenance/compress_log.h): its table and row
// texts, a SERIAL key the DBMS assigns, and the run kept in the instance.
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_time.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "vyr/backend_api.h"
#include "vyr/cli/maintenance/compress_log.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/cli_session.h"

namespace vyr::informix {

namespace {

int fetch_int(DB_INSTANCE* inst, const std::u16string& sql, int32_t* value) {
  *value = 0;
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, nullptr, sql, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = cursor.executeQuery();
  if (rc == QO_NO_MORE_ROWS) return 0;
  int null = 0;
  if (rc == 0) rc = cursor.getInt(1, &null, value);
  return rc;
}

const vyr::cli::CompressLogPolicy kCompressLogPolicy = {
    [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, u"compress_log"); },
    [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, u"states"); },
    // A compress_id of 0 has the DBMS assign the next serial.
    u" (compress_id,vyr_id,server_id,direct_connect,compress_start,    start_state_count,compress_status)    "
    u"VALUES (0,?, ?,?, CURRENT, ?,'IN PROGRESS')",
    u" (compress_id SERIAL NOT NULL, vyr_id INTEGER NOT NULL, server_id INTEGER NOT NULL, direct_connect "
    u"VARCHAR(1) NOT NULL, compress_start DATETIME YEAR TO SECOND NOT NULL, start_state_count INTEGER NOT NULL, "
    u"compress_end DATETIME YEAR TO SECOND, end_state_count INTEGER, compress_status VARCHAR(20), PRIMARY KEY "
    u"(compress_id) CONSTRAINT compress_log_pk)",
    u"CURRENT",
    fetch_int,
    [](DB_INSTANCE* inst, const std::u16string& sql) { return db_execute_ddlsql(inst, sql, true, kCommitAfter); },
    [](DB_INSTANCE* inst) {
      return SQL_SUCCEEDED(vyr::odbc::cli_end_transaction(inst->primary, true)) ? 0 : QO_DB_IO_ERROR;
    },
    db_timestamp_seconds,
    [](DB_INSTANCE* inst) { return &inst->compress_in_progress; },
    [](DB_INSTANCE* inst) { return &inst->compress_id; },
    // The run's row goes with the compress's own work on the primary connection.
    vyr::odbc::kCursorPrimary,
    // An interim status is written as given, its "*" kept.
    true,
};

}  // namespace

}  // namespace vyr::informix

extern "C" {

int DB_instance_compress_log_start(DB_INSTANCE* inst, int32_t direct_connect) {
  return vyr::cli::db_compress_log_start(vyr::informix::kCompressLogPolicy, inst, direct_connect);
}

int DB_instance_compress_log_finish(DB_INSTANCE* inst, const char* status) {
  return vyr::cli::db_compress_log_finish(vyr::informix::kCompressLogPolicy, inst, status);
}

int DB_instance_compress_log_get_info(DB_INSTANCE* inst, int32_t kind, DB_COMPRESS_LOG_INFO* info) {
  return vyr::cli::db_compress_log_get_info(vyr::informix::kCompressLogPolicy, inst, kind, info);
}

}  // extern "C"
