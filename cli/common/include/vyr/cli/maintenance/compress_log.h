// The compress log of a CLI back-end: one row per compress, opened at its start (the
// table made on first use), updated as it passes its phases and closed by its final
// status; and the last successful or finished run read back for a client.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>

#include "vyr/backend/state_tree.h"
#include "vyr/backend_api.h"
#include "vyr/common/cursor.h"

namespace vyr::cli {

// What differs per DBMS.
struct CompressLogPolicy {
  // Qualified names of the log and of the states table.
  std::u16string (*log_table)(DB_INSTANCE* inst);
  std::u16string (*states_table)(DB_INSTANCE* inst);
  // After "INSERT INTO <log>": the columns and the values of a run's first row (four
  // markers: connection id, server id, direct-connect letter, state count).
  const char16_t* insert_tail;
  // After "CREATE TABLE <log>": the table's columns and key.
  const char16_t* create_tail;
  // The DBMS's present time in a statement.
  const char16_t* now;
  // A one-row integer query.
  int (*fetch_int)(DB_INSTANCE* inst, const std::u16string& sql, int32_t* value);
  // A statement without a result on the primary connection, committed.
  int (*execute)(DB_INSTANCE* inst, const std::u16string& sql);
  int (*commit)(DB_INSTANCE* inst);
  // A DBMS date-time value as the engine's calendar seconds.
  int64_t (*seconds)(const SQL_TIMESTAMP_STRUCT& value);
  // Where the instance keeps whether a run is open and that run's id.
  int32_t* (*run_open)(DB_INSTANCE* inst);
  int32_t* (*run_id)(DB_INSTANCE* inst);
  // The cursor role of a run's first row (a vyr::common::CursorRole).
  int32_t insert_role = int32_t(vyr::common::CursorRole::kPooledDefault);
  // An interim status ('*' first) is stored with its mark (else without it).
  bool interim_keeps_mark = false;
};

// The exports' bodies.
int db_compress_log_start(const CompressLogPolicy& p, DB_INSTANCE* inst, int32_t direct_connect);
int db_compress_log_finish(const CompressLogPolicy& p, DB_INSTANCE* inst, const char* status);
int db_compress_log_get_info(const CompressLogPolicy& p, DB_INSTANCE* inst, int32_t kind, DB_COMPRESS_LOG_INFO* info);

}  // namespace vyr::cli
