// The common statement interface over ODBC (and the CLIs of the same shape): one class
// for every DBMS reached this way; what differs between them is the dialect record and
// the SQLSTATE map a back-end hands over.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <vector>

#include "vyr/common/sql_statement.h"
#include "vyr/odbc/cli.h"

namespace vyr::odbc {

class OdbcConnection;

class OdbcStatement final : public vyr::common::SqlStatement {
 public:
  explicit OdbcStatement(OdbcConnection& connection) : connection_(connection) {}
  ~OdbcStatement() override;
  OdbcStatement(const OdbcStatement&) = delete;
  OdbcStatement& operator=(const OdbcStatement&) = delete;

  int prepare(std::u16string_view sql, std::span<const vyr::common::SqlParamDef> params) override;
  int bind_null(int marker) override;
  int bind_int32(int marker, int32_t value) override;
  int bind_int64(int marker, int64_t value) override;
  int bind_double(int marker, double value) override;
  int bind_text(int marker, std::u16string_view value) override;
  int bind_bytes(int marker, std::span<const unsigned char> value) override;
  int put_piece(int marker, const void* data, size_t bytes) override;
  int execute(int64_t* rows_affected) override;
  int fetch() override;
  int describe(std::vector<vyr::common::SqlColumn>* columns) override;
  int get_int64(int column, bool* is_null, int64_t* value) override;
  int get_double(int column, bool* is_null, double* value) override;
  int get_text(int column, bool* is_null, std::u16string* value) override;
  int get_piece(int column, bool* is_null, void* buffer, size_t capacity, size_t* got) override;
  int close_cursor() override;
  const vyr::common::SqlError& error() const override { return error_; }

  SQLHSTMT handle() const { return statement_; }

 private:
  enum class Held { kNone, kNull, kInt32, kInt64, kDouble, kText, kBytes, kPieces };
  struct Marker {
    int32_t type = 0;  // client type
    int32_t size = 0;
    Held held = Held::kNone;
    int32_t int32 = 0;
    int64_t int64 = 0;
    double real = 0;
    std::u16string text;
    std::vector<unsigned char> bytes;
    std::vector<std::vector<unsigned char>> pieces;
    bool pieces_sent = false;  // a piece put now starts a new value
    SQLLEN indicator = 0;
  };

  int failed(SQLRETURN rc);  // the statement's diagnostic
  int usage_error(int rc, const char* what);
  Marker* marker_at(int marker);
  int bind_marker(SQLUSMALLINT number, Marker& m);
  int send_pieces();
  int column_ok(int column);
  int get_fixed(int column, SQLSMALLINT c_type, void* value, bool* is_null);

  OdbcConnection& connection_;
  SQLHSTMT statement_ = SQL_NULL_HSTMT;
  std::vector<Marker> markers_;
  bool prepared_ = false;
  bool result_open_ = false;   // a result set is open and not at its end
  SQLSMALLINT columns_ = 0;    // of the result set
  int piece_column_ = 0;       // the column the last get_piece read, 0 for none
  bool piece_done_ = false;    // that column's value has been read to its end
  bool piece_null_ = false;    // that column's value is NULL
  vyr::common::SqlError error_;
};

class OdbcConnection final : public vyr::common::SqlConnection {
 public:
  // Over a connection handle the caller keeps connected longer than this object. The
  // map turns a diagnostic into a product code (null: a lost connection -409, anything
  // else -51).
  OdbcConnection(SQLHDBC connection, const vyr::common::SqlDialect& dialect, const LightSqlstateMap* map);
  // Opens an environment and a connection of its own through a connect string; on
  // failure *error holds the driver's diagnostic.
  static int connect(std::u16string_view connect_string, const vyr::common::SqlDialect& dialect,
                     const LightSqlstateMap* map, std::unique_ptr<OdbcConnection>* out,
                     vyr::common::SqlError* error);
  ~OdbcConnection() override;
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;

  const vyr::common::SqlDialect& dialect() const override { return dialect_; }
  int new_statement(std::unique_ptr<vyr::common::SqlStatement>* out) override;
  int execute_direct(std::u16string_view sql) override;
  int set_autocommit(bool on) override;
  int begin() override;
  int commit() override;
  int rollback() override;
  const vyr::common::SqlError& error() const override { return error_; }

  SQLHDBC handle() const { return connection_; }
  // Fills *to from the first diagnostic of a handle, with the product code of the map.
  void read_diagnostic(SQLSMALLINT handle_type, SQLHANDLE handle, vyr::common::SqlError* to) const;

 private:
  int end_transaction(SQLSMALLINT kind);
  int switch_autocommit(bool on);

  SQLHENV own_environment_ = SQL_NULL_HENV;  // set when this object connected itself
  SQLHDBC connection_;
  bool own_connection_ = false;
  const vyr::common::SqlDialect& dialect_;
  const LightSqlstateMap* map_;
  bool autocommit_ = true;
  bool restore_autocommit_ = false;  // begin() switched it off for one transaction
  vyr::common::SqlError error_;
};

}  // namespace vyr::odbc
