// The driver manager's client calls as the CLI cursor makes them, and the calls a client
// of its own lacks.
#include <cstddef>
#include <cstring>

#include "vyr/odbc/cli_calls.h"

namespace {

// The CLI cursor's calls: the wide forms of the attribute calls.
const vyr::odbc::CliCalls kCursorCalls = {
    .alloc_handle = SQLAllocHandle,
    .free_handle = SQLFreeHandle,
    .set_env_attr = SQLSetEnvAttr,
    .set_connect_attr = SQLSetConnectAttrW,
    .connect = SQLConnectW,
    .driver_connect = SQLDriverConnectW,
    .disconnect = SQLDisconnect,
    .get_info = SQLGetInfo,
    .get_info_text = SQLGetInfoW,
    .get_diag_rec = SQLGetDiagRecW,
    .prepare = SQLPrepareW,
    .execute = SQLExecute,
    .exec_direct = SQLExecDirectW,
    .set_stmt_attr = SQLSetStmtAttrW,
    .bind_parameter = SQLBindParameter,
    .bind_col = SQLBindCol,
    .fetch_scroll = SQLFetchScroll,
    .free_stmt = SQLFreeStmt,
    .end_tran = SQLEndTran,
    .num_result_cols = SQLNumResultCols,
    .describe_col = SQLDescribeColW,
    .col_attribute = SQLColAttributeW,
    .get_data = SQLGetData,
    .get_connect_attr = SQLGetConnectAttr,
    .fetch = SQLFetch,
    .num_params = SQLNumParams,
    .describe_param = SQLDescribeParam,
    .more_results = SQLMoreResults,
    .param_data = SQLParamData,
    .put_data = SQLPutData,
    .row_count = SQLRowCount,
    .set_pos = SQLSetPos,
    .get_type_info = SQLGetTypeInfoW,
    .get_cursor_name = SQLGetCursorNameW,
};

// What a client without the call answers: an error with no diagnostic.
SQLRETURN absent() { return SQL_ERROR; }
// The parameters are unnamed because nothing is read or written: a caller's output variable keeps
// the value it had.
SQLRETURN absent_fetch(SQLHSTMT) { return absent(); }
SQLRETURN absent_num_params(SQLHSTMT, SQLSMALLINT*) { return absent(); }
SQLRETURN absent_describe_param(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT*, SQLULEN*, SQLSMALLINT*, SQLSMALLINT*) {
  return absent();
}
// Answers "no more results" and not an error, so a loop such as CliCursor::flushResults ends
// normally after the one result such a client can give.
SQLRETURN absent_more_results(SQLHSTMT) { return SQL_NO_DATA; }
SQLRETURN absent_param_data(SQLHSTMT, SQLPOINTER*) { return absent(); }
SQLRETURN absent_put_data(SQLHSTMT, SQLPOINTER, SQLLEN) { return absent(); }
// With this error a caller such as CliCursor::executeEx, which tests the answer before using the
// count, simply leaves its row count as it was.
SQLRETURN absent_row_count(SQLHSTMT, SQLLEN*) { return absent(); }
SQLRETURN absent_set_pos(SQLHSTMT, SQLSETPOSIROW, SQLUSMALLINT, SQLUSMALLINT) { return absent(); }
SQLRETURN absent_get_type_info(SQLHSTMT, SQLSMALLINT) { return absent(); }
SQLRETURN absent_get_cursor_name(SQLHSTMT, SQLWCHAR*, SQLSMALLINT, SQLSMALLINT*) { return absent(); }

}  // namespace

namespace vyr::odbc {

// The table is a constant with static lifetime, so the reference may be kept.
const CliCalls& cli_odbc_calls() { return kCursorCalls; }

// Lets callers use these ten entries without testing for null. An entry the client has filled in
// is left alone. Entries not named here, such as prepare, execute or get_data, stay null when the
// client gives none, so its table must supply those that get called.
void cli_fill_absent_calls(CliCalls* c) {
  if (!c->fetch) c->fetch = absent_fetch;
  if (!c->num_params) c->num_params = absent_num_params;
  if (!c->describe_param) c->describe_param = absent_describe_param;
  if (!c->more_results) c->more_results = absent_more_results;
  if (!c->param_data) c->param_data = absent_param_data;
  if (!c->put_data) c->put_data = absent_put_data;
  if (!c->row_count) c->row_count = absent_row_count;
  if (!c->set_pos) c->set_pos = absent_set_pos;
  if (!c->get_type_info) c->get_type_info = absent_get_type_info;
  if (!c->get_cursor_name) c->get_cursor_name = absent_get_cursor_name;
}

}  // namespace vyr::odbc
