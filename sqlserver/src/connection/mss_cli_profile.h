// SQL Server's profile of the CLI cursor (vyr/odbc/cli_cursor.h): its cursor kinds (the
// cursor roles' numbers), the stream-to-kind map, its types, statement attributes and
// date ranges, "use [database]", the identity of proxy sessions on further connections,
// its SQLSTATE rules and the SQL trace.
#pragma once

#include <cstdint>

#include "connection/mss_instance.h"
#include "vyr/common/cursor.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/cli_profile.h"

namespace vyr::sqlserver {

// DB_CURSOR_KIND: where a cursor's statement lives (vyr::common::CursorRole's numbers).
enum DB_CURSOR_KIND : int32_t {
  kCursorPrimary = 0,          // primary connection, keyset-driven
  kCursorDefault = 1,          // pooled connection (model 2), default result set
  kCursorOwnTrans = 5,         // pooled (model 2) or own (model 1) connection, transaction of its own
  kCursorAutocommit = 6,       // pooled connection with autocommit on (model 2)
  kCursorPrimaryKeyset = 7,    // primary connection, keyset-driven
  kCursorAutonomous = 8,       // the autonomous connection
  kCursorTrace = 9,            // the SQL-trace connection
  kCursorPrimaryDefault = 10,  // primary connection, default result set
  kCursorForwardOnly = 11,     // primary connection, forward-only, sensitive
};
static_assert(kCursorPrimary == int32_t(vyr::common::CursorRole::kPrimary) &&
              kCursorDefault == int32_t(vyr::common::CursorRole::kPooledDefault) &&
              kCursorOwnTrans == int32_t(vyr::common::CursorRole::kOwnTransaction) &&
              kCursorAutocommit == int32_t(vyr::common::CursorRole::kAutocommit) &&
              kCursorPrimaryKeyset == int32_t(vyr::common::CursorRole::kPrimaryKeyset) &&
              kCursorAutonomous == int32_t(vyr::common::CursorRole::kAutonomous) &&
              kCursorTrace == int32_t(vyr::common::CursorRole::kTrace) &&
              kCursorPrimaryDefault == int32_t(vyr::common::CursorRole::kPrimaryDefault) &&
              kCursorForwardOnly == int32_t(vyr::common::CursorRole::kForwardOnly),
              "the kinds are the roles' numbers");

// Parameter directions as callers give them.
constexpr int32_t kParamInput = int32_t(vyr::common::ParamDirection::kInput);
constexpr int32_t kParamInputOutput = int32_t(vyr::common::ParamDirection::kInputOutput);
constexpr int32_t kParamOutput = int32_t(vyr::common::ParamDirection::kOutput);

using vyr::odbc::kNoSessionStamp;

// The profile every SQL Server cursor runs with.
const vyr::odbc::CliProfile& cli_profile();
// The identity an instance's connections must have now.
int32_t db_session_stamp(const DB_INSTANCE* inst);
// The kind a cursor is finally opened with.
int32_t db_stream_adjust_cursor_kind(const DB_INSTANCE* inst, const DB_STREAM* stream, int32_t kind);

}  // namespace vyr::sqlserver

namespace vyr::sqlserver {

// Opens a cursor's connection for a kind without preparing anything.
inline int db_open_cursor(vyr::odbc::CliCursor* cursor, DB_INSTANCE* inst, DB_STREAM* stream, int32_t kind) {
  return cursor->open(inst, stream, kind);
}
// One SQL text through a statement of its own on the connection given.
inline int db_execute_direct_on_connection(DB_INSTANCE* inst, SQLHDBC connection, std::u16string_view sql) {
  return vyr::odbc::cli_execute_direct_on_connection(inst, connection, sql);
}

}  // namespace vyr::sqlserver
