// The common statement interface over ODBC.
#include "vyr/odbc/odbc_statement.h"

#include <sqlucode.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::odbc {

using vyr::common::SqlColumn;
using vyr::common::SqlError;
using vyr::common::SqlParamDef;

namespace {

// sqlw() only reinterprets pointers, so with a wider SQLWCHAR every text would be misread; the
// build stops instead.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's wide text is UTF-16");

constexpr SQLSMALLINT kMessageUnits = 1024;
// Counted without the terminator: get_text() reads into a buffer one unit larger.
constexpr size_t kTextChunkUnits = 2048;

// ODBC declares input text as non-const too, hence the const_cast. The same helper passes output
// buffers, which must then be writable arrays.
SQLWCHAR* sqlw(const char16_t* s) { return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(s)); }

bool ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// The ODBC type a marker of a client type is sent as.
SQLSMALLINT sql_type_of(int32_t client_type) {
  switch (client_type) {
    case DB_CT_SMALLINT: return SQL_SMALLINT;
    case DB_CT_INTEGER: return SQL_INTEGER;
    case DB_CT_INT64: return SQL_BIGINT;
    case DB_CT_FLOAT: return SQL_REAL;
    case DB_CT_DOUBLE: return SQL_DOUBLE;
    case DB_CT_CLOB:
    case DB_CT_NCLOB:
    case DB_CT_XML: return SQL_WLONGVARCHAR;
    case DB_CT_BLOB:
    case DB_CT_SHAPE:
    case DB_CT_RASTER: return SQL_LONGVARBINARY;
    case DB_CT_DATE: return SQL_TYPE_TIMESTAMP;
    // Strings, and whatever has no case above, travel as wide variable-length text.
    default: return SQL_WVARCHAR;
  }
}

bool binary_type(int32_t client_type) {
  return client_type == DB_CT_BLOB || client_type == DB_CT_SHAPE || client_type == DB_CT_RASTER;
}

// The client type of a described ODBC column.
int32_t client_type_of(SQLSMALLINT sql_type, SQLULEN size, SQLSMALLINT digits) {
  switch (sql_type) {
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIT: return DB_CT_SMALLINT;
    case SQL_INTEGER: return DB_CT_INTEGER;
    case SQL_BIGINT: return DB_CT_INT64;
    case SQL_REAL: return DB_CT_FLOAT;
    case SQL_FLOAT:
    case SQL_DOUBLE: return DB_CT_DOUBLE;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      // The limits are the digits that always fit: 9999 in 16 bits, 999999999 in 32, and 18 nines
      // in 64. So NUMERIC(5,0) becomes an INTEGER, since 99999 is too large for 16 bits, and
      // NUMERIC(10,0) an INT64. With a scale, as in NUMERIC(9,2), or with more than 18 digits, the
      // value is a DOUBLE and may lose exactness.
      if (digits == 0 && size <= 4) return DB_CT_SMALLINT;
      if (digits == 0 && size <= 9) return DB_CT_INTEGER;
      if (digits == 0 && size <= 18) return DB_CT_INT64;
      return DB_CT_DOUBLE;
    case SQL_CHAR:
    // A size of 0 is how a driver reports a column without a known limit, so it is treated as a
    // large text.
    case SQL_VARCHAR: return size > 0 ? DB_CT_STRING : DB_CT_CLOB;
    case SQL_WCHAR:
    case SQL_WVARCHAR: return size > 0 ? DB_CT_NSTRING : DB_CT_NCLOB;
    case SQL_LONGVARCHAR: return DB_CT_CLOB;
    case SQL_WLONGVARCHAR: return DB_CT_NCLOB;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return DB_CT_BLOB;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP: return DB_CT_DATE;
    case SQL_GUID: return DB_CT_UUID;
    default: return DB_CT_OTHER;
  }
}

}  // namespace

// ---- connection ---------------------------------------------------------------------

OdbcConnection::OdbcConnection(SQLHDBC connection, const vyr::common::SqlDialect& dialect,
                               const LightSqlstateMap* map)
    : connection_(connection), dialect_(dialect), map_(map) {}

// ODBC wants this order: disconnect, free the connection, then free the environment it was
// allocated from. Handles passed in through the constructor stay the caller's unless the own_
// members say otherwise.
OdbcConnection::~OdbcConnection() {
  if (own_connection_ && connection_) {
    SQLDisconnect(connection_);
    SQLFreeHandle(SQL_HANDLE_DBC, connection_);
  }
  if (own_environment_) SQLFreeHandle(SQL_HANDLE_ENV, own_environment_);
}

// Allocates environment, connection handle and object in turn, each failure releasing what came
// before. *out is reset first and filled only after the driver has connected, so on failure it is
// empty and the reason is in *error, if the caller gave one.
int OdbcConnection::connect(std::u16string_view connect_string, const vyr::common::SqlDialect& dialect,
                            const LightSqlstateMap* map, std::unique_ptr<OdbcConnection>* out, SqlError* error) {
  if (!out) return QO_INVALID_POINTER;
  out->reset();
  SqlError scratch;
  SqlError& e = error ? *error : scratch;
  e.clear();
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
    e.code = QO_OUT_OF_MEMORY;
    return e.code;
  }
  // The version has to be set before a connection handle can be allocated from the environment. It
  // also selects the ODBC 3 SQLSTATEs, such as 42S02, that the maps are written for.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!ok(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    e.code = QO_OUT_OF_MEMORY;
    return e.code;
  }
  auto* conn = new (std::nothrow) OdbcConnection(dbc, dialect, map);
  if (!conn) {
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    e.code = QO_OUT_OF_MEMORY;
    return e.code;
  }
  conn->own_environment_ = env;
  conn->own_connection_ = false;  // not connected yet: nothing to disconnect
  const std::u16string text(connect_string);
  SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, sqlw(text.c_str()), SQLSMALLINT(text.size()), nullptr, 0,
                                   nullptr, SQL_DRIVER_NOPROMPT);
  if (!ok(rc)) {
    // The diagnostic lives in the connection handle, so it is read before that handle is freed.
    conn->read_diagnostic(SQL_HANDLE_DBC, dbc, &e);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    // The handle is already gone and own_connection_ is still false, so the destructor is left
    // with the environment alone.
    conn->connection_ = SQL_NULL_HDBC;
    delete conn;
    return e.code;
  }
  conn->own_connection_ = true;
  out->reset(conn);
  return 0;
}

// Takes the first diagnostic record of the handle and derives the code from it: through the map if
// the connection has one, otherwise just lost connection or general error. If no record can be
// read, the state stays empty and, without a map, the code starts as QO_DB_IO_ERROR. The dead
// attribute can still change that result.
void OdbcConnection::read_diagnostic(SQLSMALLINT handle_type, SQLHANDLE handle, SqlError* to) const {
  to->clear();
  char16_t state[6] = {};
  char16_t message[kMessageUnits + 1] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  // A message longer than the buffer comes with SQL_SUCCESS_WITH_INFO: kept, cut.
  SQLRETURN rc = SQLGetDiagRecW(handle_type, handle, 1, sqlw(state), &native, sqlw(message), kMessageUnits, &length);
  if (ok(rc)) {
    state[5] = 0;
    for (int i = 0; i < 5 && state[i]; ++i) to->sqlstate[i] = static_cast<char>(state[i]);
    to->native = native;
    message[kMessageUnits] = 0;
    to->message = message;
  }
  int code = map_ ? light_map_sqlstate(*map_, reinterpret_cast<const VYRWCHAR*>(state), native)
                  : (db_cli_is_connection_lost(reinterpret_cast<const VYRWCHAR*>(state)) ? QO_DB_CONNECTION_LOST
                                                                                           : QO_DB_IO_ERROR);
  // A driver may report a session the server ended as a general error; the connection's
  // own "dead" attribute tells the two apart.
  if (code == QO_DB_IO_ERROR && connection_) {
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (ok(SQLGetConnectAttr(connection_, SQL_ATTR_CONNECTION_DEAD, &dead, SQL_IS_UINTEGER, nullptr)) &&
        dead == SQL_CD_TRUE)
      code = QO_DB_CONNECTION_LOST;
  }
  to->code = code;
}

// The statement allocates its ODBC handle only in prepare(), so the one failure here is lack of
// memory. It works on this connection's handle and must be destroyed before the connection.
int OdbcConnection::new_statement(std::unique_ptr<vyr::common::SqlStatement>* out) {
  if (!out) return QO_INVALID_POINTER;
  out->reset(new (std::nothrow) OdbcStatement(*this));
  if (*out) return 0;
  error_.clear();
  error_.code = QO_OUT_OF_MEMORY;
  return error_.code;
}

// Runs a statement without markers. If it yields rows, execute() has already fetched the first
// one; it is dropped with the local statement, and an empty result counts as success. The error is
// copied out because the statement holding it ends here.
int OdbcConnection::execute_direct(std::u16string_view sql) {
  OdbcStatement statement(*this);
  int rc = statement.prepare(sql, {});
  if (rc == 0) rc = statement.execute(nullptr);
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) {
    error_ = statement.error();
    return rc;
  }
  error_.clear();
  return 0;
}

// Changes only the driver's mode; the callers keep autocommit_ and restore_autocommit_ in step
// with it.
int OdbcConnection::switch_autocommit(bool on) {
  SQLPOINTER value = reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF));
  SQLRETURN rc = SQLSetConnectAttr(connection_, SQL_ATTR_AUTOCOMMIT, value, 0);
  if (ok(rc)) return 0;
  read_diagnostic(SQL_HANDLE_DBC, connection_, &error_);
  return error_.code;
}

// autocommit_ is the mode the caller asked for, while restore_autocommit_ says that begin() has
// switched the driver to manual for one transaction. Example: after begin(), set_autocommit(false)
// clears both, and the next commit() leaves the driver in manual mode, where it already is.
int OdbcConnection::set_autocommit(bool on) {
  error_.clear();
  if (restore_autocommit_) {
    // Inside begin(): the mode applies once the transaction ends.
    autocommit_ = on;
    restore_autocommit_ = on;
    return 0;
  }
  if (on == autocommit_) return 0;
  int rc = switch_autocommit(on);
  if (rc == 0) autocommit_ = on;
  return rc;
}

// In manual mode a transaction is open implicitly, so there is nothing to switch. Calls are not
// counted: a second begin() changes nothing, and the first commit() or rollback() ends the
// transaction.
int OdbcConnection::begin() {
  error_.clear();
  if (!autocommit_ || restore_autocommit_) return 0;
  int rc = switch_autocommit(false);
  if (rc == 0) restore_autocommit_ = true;
  return rc;
}

// Shared by commit() and rollback(). Autocommit is switched back on even if the driver refused to
// end the transaction.
int OdbcConnection::end_transaction(SQLSMALLINT kind) {
  error_.clear();
  int result = 0;
  SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, connection_, kind);
  if (!ok(rc)) {
    read_diagnostic(SQL_HANDLE_DBC, connection_, &error_);
    result = error_.code;
  }
  if (restore_autocommit_) {
    restore_autocommit_ = false;
    // switch_autocommit() overwrites error_ when it fails, so the first error is saved.
    SqlError kept = error_;
    int back = switch_autocommit(true);
    // The first failure is the one reported.
    if (result != 0) error_ = kept;
    else result = back;
  }
  return result;
}

int OdbcConnection::commit() { return end_transaction(SQL_COMMIT); }

int OdbcConnection::rollback() { return end_transaction(SQL_ROLLBACK); }

// ---- statement ----------------------------------------------------------------------

OdbcStatement::~OdbcStatement() {
  if (statement_) SQLFreeHandle(SQL_HANDLE_STMT, statement_);
}

// Must come right after the failing call, because the next ODBC call on the same handle discards
// its diagnostics. The return code itself is not needed.
int OdbcStatement::failed(SQLRETURN) {
  connection_.read_diagnostic(SQL_HANDLE_STMT, statement_, &error_);
  return error_.code;
}

// For mistakes found before the driver is asked: there is no diagnostic to read, so code and
// message are set here.
int OdbcStatement::usage_error(int rc, const char* what) {
  error_.clear();
  error_.code = rc;
  error_.message = vyr::core::widen(what);
  return rc;
}

// Marker numbers start at 1. Pieces gathered earlier are dropped, since each bind_ method that
// comes through here replaces the whole value; put_piece() does its own checks because it has to
// keep them. On null the reason is in error_.
OdbcStatement::Marker* OdbcStatement::marker_at(int marker) {
  if (!prepared_) {
    usage_error(QO_OPERATION_NOT_AVAILABLE, "nothing prepared");
    return nullptr;
  }
  if (marker < 1 || size_t(marker) > markers_.size()) {
    usage_error(QO_INVALID_PARAM_VALUE, "no such marker");
    return nullptr;
  }
  Marker& m = markers_[size_t(marker - 1)];
  m.pieces.clear();
  return &m;
}

// Can be called again on the same object: the handle is reused once its cursor is closed and its
// old parameters are released. Every earlier binding is lost, and prepared_ turns true only at the
// end, so after a failure the other methods refuse to work.
int OdbcStatement::prepare(std::u16string_view sql, std::span<const SqlParamDef> params) {
  error_.clear();
  prepared_ = false;
  result_open_ = false;
  columns_ = 0;
  markers_.clear();
  if (!statement_) {
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, connection_.handle(), &statement_);
    if (!ok(rc)) {
      statement_ = SQL_NULL_HSTMT;
      connection_.read_diagnostic(SQL_HANDLE_DBC, connection_.handle(), &error_);
      return error_.code;
    }
  } else {
    SQLFreeStmt(statement_, SQL_CLOSE);
    SQLFreeStmt(statement_, SQL_RESET_PARAMS);
  }
  // A string_view need not be terminated, so the driver gets a copy of the text.
  const std::u16string text(sql);
  SQLRETURN rc = SQLPrepareW(statement_, sqlw(text.c_str()), SQLINTEGER(text.size()));
  if (!ok(rc)) return failed(rc);
  markers_.resize(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    markers_[i].type = params[i].type;
    markers_[i].size = params[i].size;
  }
  prepared_ = true;
  return 0;
}

int OdbcStatement::bind_null(int marker) {
  Marker* m = marker_at(marker);
  if (!m) return error_.code;
  m->held = Held::kNull;
  return 0;
}

int OdbcStatement::bind_int32(int marker, int32_t value) {
  Marker* m = marker_at(marker);
  if (!m) return error_.code;
  m->held = Held::kInt32;
  m->int32 = value;
  return 0;
}

int OdbcStatement::bind_int64(int marker, int64_t value) {
  Marker* m = marker_at(marker);
  if (!m) return error_.code;
  m->held = Held::kInt64;
  m->int64 = value;
  return 0;
}

int OdbcStatement::bind_double(int marker, double value) {
  Marker* m = marker_at(marker);
  if (!m) return error_.code;
  m->held = Held::kDouble;
  m->real = value;
  return 0;
}

// The value is copied into the marker, so the caller's text may go before execute(). bind_bytes()
// does the same.
int OdbcStatement::bind_text(int marker, std::u16string_view value) {
  Marker* m = marker_at(marker);
  if (!m) return error_.code;
  m->held = Held::kText;
  m->text.assign(value);
  return 0;
}

int OdbcStatement::bind_bytes(int marker, std::span<const unsigned char> value) {
  Marker* m = marker_at(marker);
  if (!m) return error_.code;
  m->held = Held::kBytes;
  m->bytes.assign(value.begin(), value.end());
  return 0;
}

// Appends to the marker's value, which is sent at execution. Three calls with 10, 10 and 5 bytes
// make one value of 25 bytes.
int OdbcStatement::put_piece(int marker, const void* data, size_t bytes) {
  if (!prepared_) return usage_error(QO_OPERATION_NOT_AVAILABLE, "nothing prepared");
  if (marker < 1 || size_t(marker) > markers_.size()) return usage_error(QO_INVALID_PARAM_VALUE, "no such marker");
  if (!data && bytes) return usage_error(QO_INVALID_POINTER, "no piece");
  Marker& m = markers_[size_t(marker - 1)];
  // A first piece after another kind of value, or after an execution, starts a new value;
  // otherwise it would be added to the one already sent.
  if (m.held != Held::kPieces || m.pieces_sent) m.pieces.clear();
  m.held = Held::kPieces;
  m.pieces_sent = false;
  const auto* p = static_cast<const unsigned char*>(data);
  m.pieces.emplace_back(p, p + bytes);
  return 0;
}

// Hands the driver addresses inside the marker, including its indicator, which are read only at
// SQLExecute. Neither markers_ nor a bound value may move between this call and the execution.
int OdbcStatement::bind_marker(SQLUSMALLINT number, Marker& m) {
  const SQLSMALLINT sql_type = sql_type_of(m.type);
  SQLSMALLINT c_type = SQL_C_CHAR;
  SQLPOINTER buffer = nullptr;
  // ODBC rejects a size of 0 for variable-length types, so 1 is the least. Longer values raise it
  // below: a marker of size 10 holding 25 units is bound with 25.
  SQLULEN column_size = m.size > 0 ? SQLULEN(m.size) : 1;
  SQLLEN buffer_length = 0;
  switch (m.held) {
    case Held::kNone:
    case Held::kNull:
      c_type = binary_type(m.type) ? SQL_C_BINARY : SQL_C_WCHAR;
      m.indicator = SQL_NULL_DATA;
      break;
    case Held::kInt32:
      c_type = SQL_C_SLONG, buffer = &m.int32, m.indicator = 0;
      break;
    case Held::kInt64:
      c_type = SQL_C_SBIGINT, buffer = &m.int64, m.indicator = 0;
      break;
    case Held::kDouble:
      c_type = SQL_C_DOUBLE, buffer = &m.real, m.indicator = 0;
      break;
    case Held::kText:
      c_type = SQL_C_WCHAR;
      buffer = m.text.data();
      // Lengths are in bytes and the column size is in characters: 25 units give a length of 50.
      buffer_length = SQLLEN(m.text.size() * 2);
      m.indicator = buffer_length;
      if (column_size < m.text.size()) column_size = m.text.size();
      break;
    case Held::kBytes:
      c_type = SQL_C_BINARY;
      buffer = m.bytes.data();
      buffer_length = SQLLEN(m.bytes.size());
      m.indicator = buffer_length;
      if (column_size < m.bytes.size()) column_size = m.bytes.size();
      break;
    case Held::kPieces: {
      // Sent at execution, piece by piece; the marker's number is its token.
      c_type = binary_type(m.type) ? SQL_C_BINARY : SQL_C_WCHAR;
      size_t total = 0;
      for (const auto& p : m.pieces) total += p.size();
      buffer = reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(number));
      // The macro encodes the total as a negative number, -(total) - 100, so 50 bytes give -150.
      // This makes SQLExecute return SQL_NEED_DATA instead of reading the buffer.
      m.indicator = SQL_LEN_DATA_AT_EXEC(SQLLEN(total));
      const size_t units = c_type == SQL_C_WCHAR ? total / 2 : total;
      if (column_size < units) column_size = units;
      break;
    }
  }
  SQLRETURN rc = SQLBindParameter(statement_, number, SQL_PARAM_INPUT, c_type, sql_type, column_size, 0, buffer,
                                  buffer_length, &m.indicator);
  return ok(rc) ? 0 : failed(rc);
}

// Each SQLParamData call names the next marker that waits for data, by the token bind_marker()
// stored as its buffer. When none is left, the same call runs the statement, and its result is
// returned here in place of SQLExecute's.
int OdbcStatement::send_pieces() {
  for (;;) {
    SQLPOINTER token = nullptr;
    SQLRETURN rc = SQLParamData(statement_, &token);
    if (rc != SQL_NEED_DATA) return rc;
    const auto number = static_cast<size_t>(reinterpret_cast<uintptr_t>(token));
    if (number < 1 || number > markers_.size()) return SQL_ERROR;
    const Marker& m = markers_[number - 1];
    if (m.pieces.empty()) {
      rc = SQLPutData(statement_, const_cast<char*>(""), 0);
      if (!ok(rc)) return rc;
    }
    for (const auto& p : m.pieces) {
      rc = SQLPutData(statement_, const_cast<unsigned char*>(p.data()), SQLLEN(p.size()));
      if (!ok(rc)) return rc;
    }
  }
}

// Binds every marker, runs the statement and, if it has a result set, fetches the first row. So 0
// with a result set means that a row is current, and QO_NO_MORE_ROWS that the result is empty.
// Values stay in the markers, and a further call sends them again unless they are rebound.
int OdbcStatement::execute(int64_t* rows_affected) {
  if (rows_affected) *rows_affected = 0;
  error_.clear();
  if (!prepared_) return usage_error(QO_OPERATION_NOT_AVAILABLE, "nothing prepared");
  for (size_t i = 0; i < markers_.size(); ++i)
    if (markers_[i].held == Held::kNone)
      return usage_error(QO_INVALID_PARAM_VALUE, ("marker " + std::to_string(i + 1) + " is not bound").c_str());
  // A statement with an open cursor cannot be executed again, so the previous result is closed
  // first.
  SQLFreeStmt(statement_, SQL_CLOSE);
  result_open_ = false;
  columns_ = 0;
  piece_column_ = 0;
  // Binding is repeated for each execution, because a new text or byte value may have moved its
  // buffer or changed its type.
  SQLFreeStmt(statement_, SQL_RESET_PARAMS);
  for (size_t i = 0; i < markers_.size(); ++i)
    if (int rc = bind_marker(SQLUSMALLINT(i + 1), markers_[i])) return rc;
  SQLRETURN rc = SQLExecute(statement_);
  if (rc == SQL_NEED_DATA) rc = SQLRETURN(send_pieces());
  // Set whether or not the execution worked: the pieces stay for another execute(), but the next
  // put_piece() starts a new value.
  for (Marker& m : markers_) m.pieces_sent = m.held == Held::kPieces;
  // A searched change that matched no row: not a failure.
  if (rc == SQL_NO_DATA) return 0;
  if (!ok(rc)) return failed(rc);
  SQLLEN rows = 0;
  // Drivers report -1 when the number of rows is unknown; the caller then keeps the 0 set at the
  // start.
  if (rows_affected && ok(SQLRowCount(statement_, &rows)) && rows > 0) *rows_affected = rows;
  if (!ok(SQLNumResultCols(statement_, &columns_))) return failed(SQL_ERROR);
  if (columns_ <= 0) return 0;
  result_open_ = true;
  return fetch();
}

// The end of the rows and a failure both close the result, so later calls return QO_NO_MORE_ROWS
// without asking the driver. The piece state is reset because it belongs to one row.
int OdbcStatement::fetch() {
  piece_column_ = 0;
  if (!result_open_) return QO_NO_MORE_ROWS;
  SQLRETURN rc = SQLFetch(statement_);
  if (rc == SQL_NO_DATA) {
    result_open_ = false;
    return QO_NO_MORE_ROWS;
  }
  if (!ok(rc)) {
    result_open_ = false;
    return failed(rc);
  }
  return 0;
}

// Needs only a prepared statement, so it works before execute(). The list is cleared first; if a
// column fails, it holds those described before it.
int OdbcStatement::describe(std::vector<SqlColumn>* columns) {
  if (!columns) return usage_error(QO_INVALID_POINTER, "no column list");
  columns->clear();
  if (!prepared_) return usage_error(QO_NOTHING_TO_DESCRIBE, "nothing prepared");
  SQLSMALLINT n = 0;
  SQLRETURN rc = SQLNumResultCols(statement_, &n);
  if (!ok(rc)) return failed(rc);
  if (n <= 0) return usage_error(QO_NOTHING_TO_DESCRIBE, "the statement has no result set");
  for (SQLSMALLINT k = 1; k <= n; ++k) {
    char16_t name[256] = {};
    SQLSMALLINT name_length = 0, sql_type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    rc = SQLDescribeColW(statement_, SQLUSMALLINT(k), sqlw(name), 256, &name_length, &sql_type, &size, &digits,
                         &nullable);
    if (!ok(rc)) return failed(rc);
    name[255] = 0;
    SqlColumn c;
    c.name = name;
    c.type = client_type_of(sql_type, size, digits);
    c.size = size > SQLULEN(INT32_MAX) ? INT32_MAX : int32_t(size);
    c.digits = digits;
    // A driver that cannot tell reports a third value, which counts as nullable here.
    c.nullable = nullable != SQL_NO_NULLS;
    columns->push_back(std::move(c));
  }
  return 0;
}

int OdbcStatement::column_ok(int column) {
  if (!result_open_) return usage_error(QO_NO_MORE_ROWS, "no current row");
  if (column < 1 || column > columns_) return usage_error(QO_INVALID_PARAM_VALUE, "no such column");
  return 0;
}

// For types of fixed size, where ODBC ignores the buffer length; hence the 0. The value goes
// straight into the caller's variable, which must match c_type.
int OdbcStatement::get_fixed(int column, SQLSMALLINT c_type, void* value, bool* is_null) {
  if (int rc = column_ok(column)) return rc;
  SQLLEN indicator = 0;
  SQLRETURN rc = SQLGetData(statement_, SQLUSMALLINT(column), c_type, value, 0, &indicator);
  if (!ok(rc)) return failed(rc);
  if (is_null) *is_null = indicator == SQL_NULL_DATA;
  return 0;
}

int OdbcStatement::get_int64(int column, bool* is_null, int64_t* value) {
  SQLBIGINT v = 0;
  bool null = false;
  if (int rc = get_fixed(column, SQL_C_SBIGINT, &v, &null)) return rc;
  if (is_null) *is_null = null;
  // On NULL the caller's value is left as it was, as in get_double() and get_text().
  if (!null && value) *value = v;
  return 0;
}

int OdbcStatement::get_double(int column, bool* is_null, double* value) {
  SQLDOUBLE v = 0;
  bool null = false;
  if (int rc = get_fixed(column, SQL_C_DOUBLE, &v, &null)) return rc;
  if (is_null) *is_null = null;
  if (!null && value) *value = v;
  return 0;
}

// Reads the column in chunks until the driver has no more. A text of 5000 units arrives as 2048,
// 2048 and 904: the indicator gives the bytes left before each call, here 10000, 5904 and 1808,
// and only the last fits the chunk.
int OdbcStatement::get_text(int column, bool* is_null, std::u16string* value) {
  if (int rc = column_ok(column)) return rc;
  std::u16string all;
  char16_t chunk[kTextChunkUnits + 1];
  for (;;) {
    SQLLEN indicator = 0;
    SQLRETURN rc = SQLGetData(statement_, SQLUSMALLINT(column), SQL_C_WCHAR, chunk, SQLLEN(sizeof chunk), &indicator);
    // Reached when a chunk came with a warning although it was the last one; the text gathered so
    // far is complete.
    if (rc == SQL_NO_DATA) break;
    if (!ok(rc)) return failed(rc);
    if (indicator == SQL_NULL_DATA) {
      if (is_null) *is_null = true;
      return 0;
    }
    // A cut piece fills the buffer but its terminator; the last one says its length.
    size_t units = kTextChunkUnits;
    if (indicator != SQL_NO_TOTAL && size_t(indicator) / 2 <= kTextChunkUnits) units = size_t(indicator) / 2;
    all.append(chunk, units);
    if (rc == SQL_SUCCESS) break;
  }
  if (is_null) *is_null = false;
  if (value) *value = std::move(all);
  return 0;
}

// Returns the next part of a value, and *got of 0 with a nonzero capacity marks its end. With a
// capacity of 32768, a value of 70000 bytes comes as 32768, 32768 and 4464, then 0. piece_column_
// records which column is being read; another column starts with fresh state.
int OdbcStatement::get_piece(int column, bool* is_null, void* buffer, size_t capacity, size_t* got) {
  if (got) *got = 0;
  if (int rc = column_ok(column)) return rc;
  if (!buffer && capacity) return usage_error(QO_INVALID_POINTER, "no buffer");
  if (piece_column_ != column) {
    piece_column_ = column;
    piece_done_ = false;
    piece_null_ = false;
  }
  if (is_null) *is_null = piece_null_;
  if (capacity == 0 || piece_done_) return 0;
  SQLLEN indicator = 0;
  const SQLLEN most = capacity > size_t(INT32_MAX) ? INT32_MAX : SQLLEN(capacity);
  SQLRETURN rc = SQLGetData(statement_, SQLUSMALLINT(column), SQL_C_BINARY, buffer, most, &indicator);
  if (rc == SQL_NO_DATA) {
    piece_done_ = true;
    return 0;
  }
  if (!ok(rc)) return failed(rc);
  if (indicator == SQL_NULL_DATA) {
    piece_done_ = piece_null_ = true;
    if (is_null) *is_null = true;
    return 0;
  }
  // Unless the driver says that the rest fitted, the buffer was filled completely and more may
  // follow.
  size_t n = size_t(most);
  if (rc == SQL_SUCCESS && indicator != SQL_NO_TOTAL && indicator <= most) {
    n = size_t(indicator);
    piece_done_ = true;
  }
  if (got) *got = n;
  return 0;
}

// The statement stays prepared and its markers keep their values, so execute() can run it again.
int OdbcStatement::close_cursor() {
  result_open_ = false;
  piece_column_ = 0;
  if (!statement_) return 0;
  SQLRETURN rc = SQLFreeStmt(statement_, SQL_CLOSE);
  return ok(rc) ? 0 : failed(rc);
}

}  // namespace vyr::odbc
