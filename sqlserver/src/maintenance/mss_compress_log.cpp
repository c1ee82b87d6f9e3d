// The compress log of SQL Server (vyr/cli/maintenance/compress_log.h): VYR_compress_log,
// its T-SQL table and row texts, and the run kept in the instance.
#include <string>

#include "catalog/mss_names.h"
#include "catalog/mss_time.h"
#include "connection/mss_connect.h"
#include "connection/mss_exec.h"
#include "vyr/cli/maintenance/compress_log.h"

namespace vyr::sqlserver {

namespace {

// The entries are matched to the policy's members by position, so a new one must go in the place
// where CompressLogPolicy declares it. The insert binds four values, in the order vyr_id,
// server_id, direct_connect, start_state_count; the start time and the first status are part of
// the text. It names neither compress_end nor end_state_count, so both must stay nullable for a
// run that has not finished. The last two entries give addresses inside the instance, so that the
// shared code can change the run's state there.
const vyr::cli::CompressLogPolicy kCompressLogPolicy = {
    [](DB_INSTANCE* inst) { return db_make_systab_name(inst, u"VYR_compress_log"); },
    [](DB_INSTANCE* inst) { return db_make_systab_name(inst, u"VYR_states"); },
    u" (vyr_id,server_id,direct_connect,compress_start, start_state_count,compress_status) VALUES "
    u"(?,?,?,getdate(),?,'IN PROGRESS')",
    u" (compress_id INTEGER IDENTITY (1,1) NOT NULL, vyr_id INTEGER NOT NULL, server_id INTEGER NOT NULL, "
    u"direct_connect VARCHAR(1) NOT NULL, compress_start DATETIME NOT NULL, start_state_count INTEGER NOT NULL, "
    u"compress_end DATETIME NULL, end_state_count INTEGER NULL, compress_status VARCHAR(20) NULL, CONSTRAINT "
    u"compress_log_pk PRIMARY KEY (compress_id))",
    u"GETDATE()",
    [](DB_INSTANCE* inst, const std::u16string& sql, int32_t* value) { return db_fetch_int(inst, sql, value); },
    [](DB_INSTANCE* inst, const std::u16string& sql) { return db_execute_immediate(inst, sql, true, 1); },
    db_trans_commit,
    db_time_from_timestamp,
    [](DB_INSTANCE* inst) { return &inst->compress_log_open; },
    [](DB_INSTANCE* inst) { return &inst->compress_id; },
};

}  // namespace

}  // namespace vyr::sqlserver

extern "C" {

int DB_instance_compress_log_start(DB_INSTANCE* inst, int32_t direct_connect) {
  return vyr::cli::db_compress_log_start(vyr::sqlserver::kCompressLogPolicy, inst, direct_connect);
}

// The caller names no run: what start and finish share through the policy is compress_log_open and
// compress_id of the instance, so both calls need the same instance. The status column holds at
// most 20 characters.
int DB_instance_compress_log_finish(DB_INSTANCE* inst, const char* status) {
  return vyr::cli::db_compress_log_finish(vyr::sqlserver::kCompressLogPolicy, inst, status);
}

int DB_instance_compress_log_get_info(DB_INSTANCE* inst, int32_t kind, DB_COMPRESS_LOG_INFO* info) {
  return vyr::cli::db_compress_log_get_info(vyr::sqlserver::kCompressLogPolicy, inst, kind, info);
}

}  // extern "C"
