// The calls a CLI back-end makes on its client library, by role, with ODBC 3's arguments
// (text as wide strings). The driver manager fills the table for the builds reached
// through ODBC; a client library of its own (Altibase's) fills it with the entry points
// resolved from it. The CLI cursor makes every call through its profile's table.
#pragma once

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

namespace vyr::odbc {

struct CliCalls {
  SQLRETURN (*alloc_handle)(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* out);
  SQLRETURN (*free_handle)(SQLSMALLINT type, SQLHANDLE handle);
  SQLRETURN (*set_env_attr)(SQLHENV env, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER length);
  SQLRETURN (*set_connect_attr)(SQLHDBC dbc, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER length);
  SQLRETURN (*connect)(SQLHDBC dbc, SQLWCHAR* dsn, SQLSMALLINT dsn_length, SQLWCHAR* user, SQLSMALLINT user_length,
                       SQLWCHAR* password, SQLSMALLINT password_length);
  SQLRETURN (*driver_connect)(SQLHDBC dbc, SQLHWND window, SQLWCHAR* in, SQLSMALLINT in_length, SQLWCHAR* out,
                              SQLSMALLINT out_capacity, SQLSMALLINT* out_length, SQLUSMALLINT completion);
  SQLRETURN (*disconnect)(SQLHDBC dbc);
  // A numeric answer (16 or 32 bits).
  SQLRETURN (*get_info)(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT capacity, SQLSMALLINT* length);
  // A text answer, wide.
  SQLRETURN (*get_info_text)(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT capacity,
                             SQLSMALLINT* length);
  SQLRETURN (*get_diag_rec)(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLWCHAR* sqlstate,
                            SQLINTEGER* native, SQLWCHAR* message, SQLSMALLINT capacity, SQLSMALLINT* length);
  SQLRETURN (*prepare)(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length);
  SQLRETURN (*execute)(SQLHSTMT stmt);
  SQLRETURN (*exec_direct)(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length);
  SQLRETURN (*set_stmt_attr)(SQLHSTMT stmt, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER length);
  SQLRETURN (*bind_parameter)(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT io, SQLSMALLINT c_type,
                              SQLSMALLINT sql_type, SQLULEN size, SQLSMALLINT digits, SQLPOINTER buffer,
                              SQLLEN length, SQLLEN* indicator);
  SQLRETURN (*bind_col)(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT c_type, SQLPOINTER buffer, SQLLEN length,
                        SQLLEN* indicator);
  SQLRETURN (*fetch_scroll)(SQLHSTMT stmt, SQLSMALLINT orientation, SQLLEN offset);
  SQLRETURN (*free_stmt)(SQLHSTMT stmt, SQLUSMALLINT option);
  SQLRETURN (*end_tran)(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT kind);
  SQLRETURN (*num_result_cols)(SQLHSTMT stmt, SQLSMALLINT* count);
  SQLRETURN (*describe_col)(SQLHSTMT stmt, SQLUSMALLINT number, SQLWCHAR* name, SQLSMALLINT capacity,
                            SQLSMALLINT* name_length, SQLSMALLINT* sql_type, SQLULEN* size, SQLSMALLINT* digits,
                            SQLSMALLINT* nullable);
  SQLRETURN (*col_attribute)(SQLHSTMT stmt, SQLUSMALLINT number, SQLUSMALLINT field, SQLPOINTER text,
                             SQLSMALLINT capacity, SQLSMALLINT* length, SQLLEN* numeric);
  SQLRETURN (*get_data)(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT c_type, SQLPOINTER value, SQLLEN capacity,
                        SQLLEN* indicator);
  // May be null: a client without it tells a lost connection by SQLSTATE alone.
  SQLRETURN (*get_connect_attr)(SQLHDBC dbc, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER capacity,
                                SQLINTEGER* length);
  // Calls of the CLI cursor that a client of its own may lack (Altibase's): such a
  // client's table holds calls that answer SQL_ERROR there (cli_fill_absent_calls).
  SQLRETURN (*fetch)(SQLHSTMT stmt);
  SQLRETURN (*num_params)(SQLHSTMT stmt, SQLSMALLINT* count);
  SQLRETURN (*describe_param)(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT* sql_type, SQLULEN* size,
                              SQLSMALLINT* digits, SQLSMALLINT* nullable);
  SQLRETURN (*more_results)(SQLHSTMT stmt);
  SQLRETURN (*param_data)(SQLHSTMT stmt, SQLPOINTER* token);
  SQLRETURN (*put_data)(SQLHSTMT stmt, SQLPOINTER data, SQLLEN length);
  SQLRETURN (*row_count)(SQLHSTMT stmt, SQLLEN* rows);
  SQLRETURN (*set_pos)(SQLHSTMT stmt, SQLSETPOSIROW row, SQLUSMALLINT operation, SQLUSMALLINT lock);
  // The driver's types of an SQL type as a result set (SQL_ALL_TYPES: every type).
  SQLRETURN (*get_type_info)(SQLHSTMT stmt, SQLSMALLINT sql_type);
  // The name of the statement's cursor (for a positioned update).
  SQLRETURN (*get_cursor_name)(SQLHSTMT stmt, SQLWCHAR* name, SQLSMALLINT capacity, SQLSMALLINT* length);

};

// The driver manager's calls as the CLI cursor makes them (wide attribute calls).
const CliCalls& cli_odbc_calls();
// Fills every slot a client left empty, but the connection-dead question, with a call
// that answers SQL_ERROR.
void cli_fill_absent_calls(CliCalls* calls);

}  // namespace vyr::odbc
