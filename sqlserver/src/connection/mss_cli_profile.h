// SQL Server's profile of the CLI cursor (vyr/odbc/cli_cursor.h): its cursor kinds (the
// cursor roles), the stream-to-kind map, its types, statement attributes and
// date ranges, "use [database]", the identity of proxy sessions on further connections,
// its SQLSTATE rules and the SQL trace.
#pragma once

#include <cstdint>

#include "connection/mss_instance.h"
#include "vyr/common/cursor.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/cli_profile.h"

namespace vyr::sqlserver {

// Where a cursor's statement lives, by the CLI cursor's role numbers: the primary
// connection keyset-driven (kCursorPrimary, kCursorPrimaryKeyset), with the default
// result set (kCursorPrimaryDefault) or forward-only and sensitive (kCursorForwardOnly);
// a pooled connection (model 2) with the default result set (kCursorDefault) or with
// autocommit on (kCursorAutocommit); a pooled (model 2) or own (model 1) connection
// with a transaction of its own (kCursorOwnTrans); the autonomous and the SQL-trace
// connections (kCursorAutonomous, kCursorTrace).
using vyr::odbc::kCursorAutocommit;
using vyr::odbc::kCursorAutonomous;
using vyr::odbc::kCursorDefault;
using vyr::odbc::kCursorForwardOnly;
using vyr::odbc::kCursorOwnTrans;
using vyr::odbc::kCursorPrimary;
using vyr::odbc::kCursorPrimaryDefault;
using vyr::odbc::kCursorPrimaryKeyset;
using vyr::odbc::kCursorTrace;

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
