// A prepared statement on a connection of the instance, for texts with parameter markers
// or results of several columns: its failures become the instance's extended error and
// the mapped code, as every other statement of the back-end.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "connection/mss_instance.h"
#include "vyr/common/sql_statement.h"
#include "vyr/odbc/odbc_statement.h"

namespace vyr::sqlserver {

class MssStatement {
 public:
  explicit MssStatement(DB_INSTANCE* inst, SQLHDBC connection = nullptr) : inst_(inst), connection_(connection) {}
  ~MssStatement();
  MssStatement(const MssStatement&) = delete;
  MssStatement& operator=(const MssStatement&) = delete;
  // Failures of prepare are printed as "SQL Stmt: <text>" when print is set.
  int prepare(std::u16string_view sql, std::span<const vyr::common::SqlParamDef> params = {}, bool print = false);
  // The statement's bind calls; their codes are returned as they are.
  vyr::common::SqlStatement& values() { return *statement_; }
  // Runs it; QO_NO_MORE_ROWS when a result has no row.
  int execute(int64_t* rows = nullptr);
  int fetch();
  // The failure of the last call into the instance's extended error; the code.
  int failed();

 private:
  // The statement's key in the session trace.
  SQLHSTMT traceKey() { return reinterpret_cast<SQLHSTMT>(this); }
  DB_INSTANCE* inst_;
  SQLHDBC connection_;
  std::u16string sql_;
  bool print_ = false;
  std::unique_ptr<vyr::odbc::OdbcConnection> conn_;
  std::unique_ptr<vyr::common::SqlStatement> statement_;
};

}  // namespace vyr::sqlserver
