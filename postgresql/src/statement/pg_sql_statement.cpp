#include "statement/pg_sql_statement.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "connection/pg_dialect.h"
#include "statement/pg_trans.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::pg {

using vyr::common::SqlColumn;
using vyr::common::SqlError;
using vyr::common::SqlParamDef;

void pg_sql_error(const DB_PG_ERROR& from, SqlError* to) {
  to->clear();
  to->code = from.code;
  std::memcpy(to->sqlstate, from.sqlstate, sizeof to->sqlstate - 1);
  to->sqlstate[sizeof to->sqlstate - 1] = 0;
  to->native = from.native;
  to->message = vyr::core::widen(from.message);
}

namespace {

// The instance's extended error, for calls that record nothing else.
void from_xerr(DB_INSTANCE* inst, int rc, SqlError* to) {
  to->clear();
  to->code = rc;
  if (inst && inst->common.xerr.code != 0) {
    to->native = inst->common.xerr.dbms_code;
    to->message = inst->common.xerr.message;
  }
}

}  // namespace

// ---- statement ----------------------------------------------------------------------

int PgSqlStatement::result(int rc) {
  if (rc == 0 || rc == QO_NO_MORE_ROWS) return rc;
  if (cursor_.lastError().code == rc)
    pg_sql_error(cursor_.lastError(), &error_);
  else
    from_xerr(nullptr, rc, &error_);
  return rc;
}

int PgSqlStatement::usage_error(int rc, const char* what) {
  error_.clear();
  error_.code = rc;
  error_.message = vyr::core::widen(what);
  return rc;
}

int PgSqlStatement::marker_index(int marker) {
  if (!prepared_) return usage_error(QO_OPERATION_NOT_AVAILABLE, "nothing prepared");
  if (marker < 1 || size_t(marker) > types_.size())
    return usage_error(QO_INVALID_PARAM_VALUE, "no such marker");
  return marker - 1;
}

int PgSqlStatement::bound(int marker, int rc) {
  if (rc != 0) return result(rc);
  bound_[size_t(marker - 1)] = true;
  in_pieces_[size_t(marker - 1)] = false;
  pieces_[size_t(marker - 1)].clear();
  return 0;
}

int PgSqlStatement::prepare(std::u16string_view sql, std::span<const SqlParamDef> params) {
  error_.clear();
  cursor_.clearLastError();
  prepared_ = false;
  types_.clear();
  bound_.clear();
  pieces_.clear();
  in_pieces_.clear();
  std::vector<PgParamDef> defs;
  for (const SqlParamDef& p : params) defs.push_back(PgParamDef{p.type, p.size});
  const std::u16string text(sql);
  int rc = cursor_.prepareWithParams(connection_.instance(), nullptr, text.c_str(), int(defs.size()),
                                     defs.empty() ? nullptr : defs.data());
  if (rc != 0) return result(rc);
  for (const SqlParamDef& p : params) types_.push_back(p.type);
  bound_.assign(types_.size(), false);
  pieces_.assign(types_.size(), {});
  in_pieces_.assign(types_.size(), false);
  prepared_ = true;
  return 0;
}

int PgSqlStatement::bind_null(int marker) {
  int i = marker_index(marker);
  if (i < 0) return i;
  return bound(marker, cursor_.setString(marker, 1, nullptr));
}

int PgSqlStatement::bind_int32(int marker, int32_t value) {
  int i = marker_index(marker);
  if (i < 0) return i;
  return bound(marker, cursor_.setInt(marker, 0, value));
}

int PgSqlStatement::bind_int64(int marker, int64_t value) {
  int i = marker_index(marker);
  if (i < 0) return i;
  return bound(marker, cursor_.setInt64(marker, 0, value));
}

int PgSqlStatement::bind_double(int marker, double value) {
  int i = marker_index(marker);
  if (i < 0) return i;
  return bound(marker, cursor_.setDouble(marker, 0, value));
}

int PgSqlStatement::bind_text(int marker, std::u16string_view value) {
  int i = marker_index(marker);
  if (i < 0) return i;
  return bound(marker, cursor_.setString(marker, 0, vyr::core::narrow(value).c_str()));
}

int PgSqlStatement::bind_bytes(int marker, std::span<const unsigned char> value) {
  int i = marker_index(marker);
  if (i < 0) return i;
  if (value.size() > size_t(INT32_MAX)) return usage_error(QO_INVALID_PARAM_VALUE, "value too long");
  PgBytes bytes{int32_t(value.size()), const_cast<unsigned char*>(value.data())};
  return bound(marker, cursor_.setBlob(marker, 0, &bytes));
}

int PgSqlStatement::put_piece(int marker, const void* data, size_t bytes) {
  int i = marker_index(marker);
  if (i < 0) return i;
  if (!data && bytes) return usage_error(QO_INVALID_POINTER, "no piece");
  std::vector<unsigned char>& all = pieces_[size_t(i)];
  if (!in_pieces_[size_t(i)]) all.clear();
  if (bytes > size_t(INT32_MAX) - all.size()) return usage_error(QO_INVALID_PARAM_VALUE, "value too long");
  const auto* p = static_cast<const unsigned char*>(data);
  all.insert(all.end(), p, p + bytes);
  in_pieces_[size_t(i)] = true;
  bound_[size_t(i)] = true;
  return 0;
}

int PgSqlStatement::execute(int64_t* rows_affected) {
  if (rows_affected) *rows_affected = 0;
  error_.clear();
  cursor_.clearLastError();
  if (!prepared_) return usage_error(QO_OPERATION_NOT_AVAILABLE, "nothing prepared");
  // An unbound marker would otherwise go out as whatever its slot held.
  for (size_t i = 0; i < bound_.size(); ++i)
    if (!bound_[i]) return usage_error(QO_INVALID_PARAM_VALUE, ("marker " + std::to_string(i + 1) + " is not bound").c_str());
  for (size_t i = 0; i < pieces_.size(); ++i) {
    if (!in_pieces_[i]) continue;
    const int marker = int(i + 1);
    const std::vector<unsigned char>& all = pieces_[i];
    int rc;
    if (types_[i] == DB_CT_BLOB) {
      PgBytes bytes{int32_t(all.size()), const_cast<unsigned char*>(all.data())};
      rc = cursor_.setBlob(marker, 0, &bytes);
    } else {
      // Text pieces are UTF-16 units.
      std::u16string text(all.size() / 2, u'\0');
      std::memcpy(text.data(), all.data(), text.size() * 2);
      rc = cursor_.setString(marker, 0, vyr::core::narrow(text).c_str());
    }
    if (rc != 0) return result(rc);
    // The cursor holds the value now; a piece put after this starts a new one.
    in_pieces_[i] = false;
  }
  cursor_.rearm();
  int32_t rows = 0;
  int rc = cursor_.executeCount(&rows);
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return result(rc);
  if (rows_affected) *rows_affected = rows;
  int done = connection_.statement_done();
  if (done != 0) {
    from_xerr(connection_.instance(), done, &error_);
    return done;
  }
  return rc;
}

int PgSqlStatement::fetch() { return result(cursor_.fetch()); }

int PgSqlStatement::describe(std::vector<SqlColumn>* columns) {
  if (!columns) return usage_error(QO_INVALID_POINTER, "no column list");
  columns->clear();
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int rc = cursor_.getColumnDefs(&count, &defs, nullptr, nullptr);
  if (rc != 0) return result(rc);
  for (int16_t k = 0; k < count; ++k) {
    SqlColumn c;
    c.name = defs[k].name;
    c.type = defs[k].type;
    c.size = defs[k].size;
    c.digits = defs[k].decimal_digits;
    c.nullable = defs[k].nullable != 0;
    columns->push_back(std::move(c));
  }
  std::free(defs);
  return 0;
}

int PgSqlStatement::get_int64(int column, bool* is_null, int64_t* value) {
  int ind = 0;
  int64_t v = 0;
  int rc = cursor_.getInt64(column, &ind, &v);
  if (rc != 0) return result(rc);
  if (is_null) *is_null = ind != 0;
  if (!ind && value) *value = v;
  return 0;
}

int PgSqlStatement::get_double(int column, bool* is_null, double* value) {
  int ind = 0;
  double v = 0;
  int rc = cursor_.getDouble(column, &ind, &v);
  if (rc != 0) return result(rc);
  if (is_null) *is_null = ind != 0;
  if (!ind && value) *value = v;
  return 0;
}

int PgSqlStatement::get_text(int column, bool* is_null, std::u16string* value) {
  int ind = 0;
  int32_t length = 0;
  int rc = cursor_.getLength(column, &ind, &length);
  if (rc != 0) return result(rc);
  if (is_null) *is_null = ind != 0;
  if (ind || !value) return 0;
  std::string text(size_t(length) + 1, '\0');
  rc = cursor_.getString(column, &ind, text.data(), text.size());
  if (rc != 0) return result(rc);
  text.resize(size_t(length));
  *value = vyr::core::widen(text);
  return 0;
}

int PgSqlStatement::get_piece(int column, bool* is_null, void* buffer, size_t capacity, size_t* got) {
  if (got) *got = 0;
  if (!buffer && capacity) return usage_error(QO_INVALID_POINTER, "no buffer");
  if (capacity == 0) {
    if (is_null) {
      int ind = 0;
      int32_t length = 0;
      int rc = cursor_.getLength(column, &ind, &length);
      if (rc != 0) return result(rc);
      *is_null = ind != 0;
    }
    return 0;
  }
  int ind = 0;
  int32_t length = 0;
  const int32_t most = capacity > size_t(INT32_MAX) ? INT32_MAX : int32_t(capacity);
  // The cursor's own check of the column: a column outside the row is an error.
  int rc = cursor_.getLength(column, &ind, &length);
  if (rc != 0) return result(rc);
  rc = cursor_.getBlobSegment(column, most, &ind, &length, static_cast<unsigned char*>(buffer));
  if (rc != 0) return result(rc);
  if (is_null) *is_null = ind != 0;
  if (got) *got = size_t(length);
  return 0;
}

int PgSqlStatement::close_cursor() { return result(cursor_.closeServerCursor()); }

// ---- connection ---------------------------------------------------------------------

const vyr::common::SqlDialect& PgSqlConnection::dialect() const { return pg_sql_dialect(); }

int PgSqlConnection::result(int rc) {
  if (rc == 0) {
    error_.clear();
    return 0;
  }
  from_xerr(instance_, rc, &error_);
  return rc;
}

int PgSqlConnection::new_statement(std::unique_ptr<vyr::common::SqlStatement>* out) {
  if (!out) return QO_INVALID_POINTER;
  out->reset(new (std::nothrow) PgSqlStatement(*this));
  return *out ? 0 : result(QO_OUT_OF_MEMORY);
}

int PgSqlConnection::execute_direct(std::u16string_view sql) {
  error_.clear();
  DBCursor cursor;
  const std::u16string text(sql);
  int rc = cursor.executeImmediate(instance_, nullptr, text.c_str());
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    if (cursor.lastError().code == rc)
      pg_sql_error(cursor.lastError(), &error_);
    else
      from_xerr(instance_, rc, &error_);
    return rc;
  }
  return result(statement_done());
}

int PgSqlConnection::statement_done() {
  if (!autocommit_ || in_transaction_) return 0;
  return db_trans_commit(instance_);
}

int PgSqlConnection::set_autocommit(bool on) {
  if (on == autocommit_) return result(0);
  autocommit_ = on;
  // As ODBC does: switching it on commits what is open.
  if (on && !in_transaction_) return result(db_trans_commit(instance_));
  return result(0);
}

int PgSqlConnection::begin() {
  // The primary always sits in an open transaction; what is new is that statements no
  // longer commit themselves.
  in_transaction_ = true;
  return result(0);
}

int PgSqlConnection::commit() {
  in_transaction_ = false;
  return result(db_trans_commit(instance_));
}

int PgSqlConnection::rollback() {
  in_transaction_ = false;
  return result(db_trans_rollback(instance_));
}

}  // namespace vyr::pg
