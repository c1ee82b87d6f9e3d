// The common statement interface over libpq: statements are the back-end's DBCursor on
// the primary connection of an open instance, so they run under its savepoints and
// transaction rules like every other statement of the back-end.
#pragma once

#include <memory>
#include <vector>

#include "statement/pg_cursor.h"
#include "connection/pg_instance.h"
#include "vyr/common/sql_statement.h"

namespace vyr::pg {

class PgSqlConnection;

class PgSqlStatement final : public vyr::common::SqlStatement {
 public:
  explicit PgSqlStatement(PgSqlConnection& connection) : connection_(connection) {}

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

  // The cursor underneath, for what only PostgreSQL offers.
  DBCursor& cursor() { return cursor_; }

 private:
  // The result of a call: the cursor's error record when the DBMS failed it.
  int result(int rc);
  int usage_error(int rc, const char* what);
  int marker_index(int marker);
  int bound(int marker, int rc);

  PgSqlConnection& connection_;
  DBCursor cursor_;
  std::vector<int32_t> types_;                    // client type per marker
  std::vector<bool> bound_;                       // per marker: a value is bound
  std::vector<std::vector<unsigned char>> pieces_;  // per marker: pieces put so far
  std::vector<bool> in_pieces_;
  bool prepared_ = false;
  vyr::common::SqlError error_;
};

class PgSqlConnection final : public vyr::common::SqlConnection {
 public:
  // Over an open instance the caller keeps open longer than this object.
  explicit PgSqlConnection(DB_INSTANCE* instance) : instance_(instance) {}

  const vyr::common::SqlDialect& dialect() const override;
  int new_statement(std::unique_ptr<vyr::common::SqlStatement>* out) override;
  int execute_direct(std::u16string_view sql) override;
  int set_autocommit(bool on) override;
  int begin() override;
  int commit() override;
  int rollback() override;
  const vyr::common::SqlError& error() const override { return error_; }

  DB_INSTANCE* instance() const { return instance_; }
  // After a statement of this connection succeeded: commits it unless a transaction is
  // open.
  int statement_done();

 private:
  int result(int rc);

  DB_INSTANCE* instance_;
  bool autocommit_ = true;
  bool in_transaction_ = false;  // begin() called and not yet ended
  vyr::common::SqlError error_;
};

// Copies a DBMS error record into the interface's form.
void pg_sql_error(const DB_PG_ERROR& from, vyr::common::SqlError* to);

}  // namespace vyr::pg
