// The driver manager's client calls: the light builds that reach their DBMS through ODBC.
#include "vyr/odbc/cli.h"

namespace {

const LIGHT_CLI_CALLS kDriverManager = {
    .alloc_handle = SQLAllocHandle,
    .free_handle = SQLFreeHandle,
    .set_env_attr = SQLSetEnvAttr,
    .set_connect_attr = SQLSetConnectAttr,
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
};

}  // namespace

const LIGHT_CLI_CALLS& light_odbc_calls() { return kDriverManager; }

const LIGHT_CLI_CALLS& light_cli(const LIGHT_CONNECTION* conn) {
  return conn && conn->cli ? *conn->cli : kDriverManager;
}
