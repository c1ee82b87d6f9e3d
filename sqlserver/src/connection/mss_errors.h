// ODBC diagnostics of SQL Server turned into product codes and extended errors.
#pragma once

#include "connection/mss_instance.h"
#include "vyr/common/sqlstate_map.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

// The DBMS code the deadlock victim's error answers: the engine's code -1021.
constexpr int32_t kDeadlockCode = QO_STREAM_NOT_PREPARED;
// The DBMS code of a time-out that carries no native code.
constexpr int32_t kTimeoutDbmsCode = static_cast<int32_t>(0x80040E31);

// SQL Server's rules, read before the common table (they end in a rule for every state,
// so the common table is never reached).
const vyr::common::SqlstateMap& sqlstate_rules();

// The product code of a SQLSTATE and native code; *dbms_code gets the DBMS code the
// block keeps (the native code, or the time-out code, or the state's leading digits),
// 0 when the product code alone describes the error.
int32_t db_map_sqlstate(const char* sqlstate, int32_t native, int32_t* dbms_code);

// Fills the block from a diagnostic already read (state, native code, message): the
// message is prefixed "<state>:" when no DBMS code is kept. With an instance, a lost
// connection fills its lost-connection record (and names `failed` as the lost handle).
int32_t db_error_from_diagnostic(DB_INSTANCE* inst, const char* sqlstate, int32_t native,
                                 std::u16string_view message, SQLHDBC failed, DB_ODBC_ERROR* block);
// Reads diagnostic record 1 of a handle into the block; -51 with an empty block when
// there is none. A message longer than the block is kept, cut.
int32_t db_odbc_get_error(DB_INSTANCE* inst, SQLSMALLINT handle_type, SQLHANDLE handle, SQLHDBC failed,
                          DB_ODBC_ERROR* block, char* sqlstate_out);
// Prints "VYR DBMS Error: ..." and makes the block the instance's extended error (-51).
void db_instance_set_dbms_error(DB_INSTANCE* inst, const DB_ODBC_ERROR& block);
// The same into the stream's extended error, printed through the stream's instance.
void db_stream_set_dbms_error(DB_STREAM* stream, const DB_ODBC_ERROR& block);

}  // namespace vyr::sqlserver
