// DBCursor: the one statement class of the SQL Server back-end. A cursor owns one ODBC
// statement on a connection its kind decides (the primary one, a pooled or own
// connection, the autonomous or the SQL-trace connection), typed parameters in a
// row-wise buffer (arrays of them, long values sent at execution, output parameters),
// and the result's columns (rowsets, long values read in pieces).
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connection/mss_instance.h"
#include "vyr/column_def.h"

// The connection a cursor's statement lives on; pool entries are chained in the instance.
struct CURSOR_CONNECTION {
  SQLHSTMT statement;
  SQLHDBC connection;
  int32_t own_connection;  // 1: the connection is the cursor's; 0: a statement on the primary
  int32_t kind;
  int32_t number;  // pool number, 0 on the primary
  int32_t free;    // pool entries: 1 free
  VYRWCHAR database[32];
  int32_t session_stamp;  // identity the connection was set up for
  int32_t proxy_depth;    // impersonations applied to the connection
  CURSOR_CONNECTION* next;
};

namespace vyr::sqlserver {

// DB_CURSOR_KIND: where a cursor's statement lives.
enum DB_CURSOR_KIND : int32_t {
  kCursorPrimary = 0,        // primary connection, keyset-driven
  kCursorDefault = 1,        // pooled connection (model 2), default result set
  kCursorOwnTrans = 5,       // pooled (model 2) or own (model 1) connection, transaction of its own
  kCursorAutocommit = 6,     // pooled connection with autocommit on (model 2)
  kCursorPrimaryKeyset = 7,  // primary connection, keyset-driven
  kCursorAutonomous = 8,     // the autonomous connection
  kCursorTrace = 9,          // the SQL-trace connection
  kCursorPrimaryDefault = 10,  // primary connection, default result set
  kCursorForwardOnly = 11,     // primary connection, forward-only, sensitive
};

// Parameter directions as callers give them.
constexpr int32_t kParamInput = 1;
constexpr int32_t kParamInputOutput = 2;
constexpr int32_t kParamOutput = 4;

// The NULL indicator getters report.
constexpr int16_t kValueIsNull = 3;


// The stamp that no identity has: a connection with it is set up at its next use.
constexpr int32_t kNoSessionStamp = INT32_MIN;

// The identity an instance's connections must have now.
int32_t db_session_stamp(const DB_INSTANCE* inst);
// The kind a cursor is finally opened with.
int32_t db_stream_adjust_cursor_kind(const DB_INSTANCE* inst, const DB_STREAM* stream, int32_t kind);
// The pool entry whose connection is this handle, or null.
CURSOR_CONNECTION* db_cursor_pool_find(DB_INSTANCE* inst, SQLHDBC connection);
// Disconnects and frees every pooled connection and the SQL-trace connection.
void db_cursor_pool_free(DB_INSTANCE* inst);

class DBCursor {
 public:
  DBCursor();
  virtual ~DBCursor();
  DBCursor(const DBCursor&) = delete;
  DBCursor& operator=(const DBCursor&) = delete;

  int reset();
  int close(bool release);

  int prepare(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql, int32_t kind);
  int prepareOnPrimary(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql);
  int prepareAndExecute(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql, int32_t kind);
  int prepareAndExecuteRowset(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql, int32_t kind,
                              int32_t rowset);
  int prepareAndExecuteDefault(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql);
  // Typed input parameters: `pairs` holds (client type, size) per parameter.
  int prepareWithParams(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql, int16_t count,
                        const int32_t* pairs);
  int openAndPrepareWithParams(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql, int16_t count,
                               const int32_t* pairs, int32_t kind);
  int prepareParams(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql, int16_t count,
                    const int32_t* pairs, bool result_set);
  int prepareParamsKind(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql, int16_t count,
                        const int32_t* pairs, bool result_set, int32_t kind);
  // A procedure-call escape "{? = call ...}": an integer return value, then the inputs.
  int prepareCall(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql, int16_t count,
                  const int32_t* pairs, bool result_set);
  // `triples` holds (client type, size, direction) per parameter.
  int prepareCallWithDirections(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql, int16_t count,
                                const int32_t* triples, int32_t kind);
  // The same after an integer return value "{? = call ...}".
  int prepareCallReturningWithDirections(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql,
                                         int16_t count, const int32_t* triples, int32_t kind);

  int execute() { return executeEx(1, nullptr); }
  int executeQuery() { return executeEx(1, nullptr); }
  int executeRowset(int32_t rowset) { return executeEx(rowset, nullptr); }
  int executeCount(int32_t* rows) { return executeEx(1, rows); }
  int executeEx(int32_t rowset, int32_t* rows);
  int fetch();
  int nextParamRow();
  int setArraySize(uint32_t rows);
  int flushResults();
  int setQueryTimeout(int32_t seconds);
  int useDatabase(const VYRWCHAR* database);
  // "use <database>" on the connection given, or on the cursor's statement.
  int switchDatabase(DB_INSTANCE* inst, SQLHDBC connection, const VYRWCHAR* database);
  int rollback();
  int executeImmediate(DB_INSTANCE* inst, std::u16string_view sql);
  // Prepares and executes on a connection the cursor does not own (which stays open).
  int executeOnConnection(DB_INSTANCE* inst, SQLHDBC connection, std::u16string_view sql);
  int getState() const { return state_; }

  int getColumnDefs(int16_t* count, DB_COLUMN_DEF** defs, int32_t** sizes, int32_t** sql_types);
  int getColumnDefsEx(int16_t* count, DB_COLUMN_DEF** defs, int32_t** sizes, int32_t** sql_types,
                      int32_t** extras);
  int overrideColumnTypes(int16_t count, const DB_COLUMN_DEF* defs);

  int setShort(int16_t index, int null, int16_t value);
  int setInt(int16_t index, int null, int32_t value);
  int setUInt(int16_t index, int null, uint32_t value);
  int setInt64(int16_t index, int null, int64_t value);
  int setUInt64(int16_t index, int null, uint64_t value);
  int setFloat(int16_t index, int null, float value);
  int setDouble(int16_t index, int null, double value);
  int setString(int16_t index, int null, const char* value);
  int setWString(int16_t index, int null, const VYRWCHAR* value);
  int setDate(int16_t index, int null, const SQL_TIMESTAMP_STRUCT* value);
  // Single-row statements bind the caller's data, which stays valid until execution.
  int setBlob(int16_t index, int null, int32_t size, void* data);
  int setNClob(int16_t index, int null, int32_t bytes, const VYRWCHAR* data);

  int getShort(int16_t column, int16_t* null, int16_t* value);
  int getInt(int16_t column, int16_t* null, int32_t* value);
  int getUInt(int16_t column, int16_t* null, uint32_t* value);
  int getInt64(int16_t column, int16_t* null, int64_t* value);
  int getUInt64(int16_t column, int16_t* null, uint64_t* value);
  int getFloat(int16_t column, int16_t* null, float* value);
  int getDouble(int16_t column, int16_t* null, double* value);
  int getString(int16_t column, int16_t* null, char* value, size_t capacity);
  int getWString(int16_t column, int16_t* null, VYRWCHAR* value, size_t capacity);
  int getDate(int16_t column, int16_t* null, SQL_TIMESTAMP_STRUCT* value);
  int getBlobSegment(int16_t column, int32_t size, int16_t* null, int32_t* length, void* buffer);
  int getReturnValue(int32_t* value);
  int getParamInt(int16_t index, int32_t* value);
  // *null (when given) tells an output parameter the procedure left NULL.
  int getParamInt64(int16_t index, int64_t* value, bool* null = nullptr);
  int getParamDate(int16_t index, SQL_TIMESTAMP_STRUCT* value);
  // An output text, cut to capacity - 1 characters; NULL gives an empty text.
  int getParamWString(int16_t index, VYRWCHAR* value, size_t capacity);

  // The current row of the column buffer, for a positioned update.
  int setColumnValue(int16_t column, int null, const void* value);
  // A long column's new value in the current row (`bytes` of it; wide text for a text or
  // XML column), written by the next updateCurrentRow.
  int setColumnLongValue(int16_t column, int null, const void* data, int32_t bytes);
  // The next prepare makes a keyset cursor that locks the rows it fetches, so each can
  // be written back where it stands; reset() ends that.
  void setUpdatable() { updatable_ = true; }
  // Writes the current row's column buffers back to its row (a positioned update).
  int updateCurrentRow();

  const CURSOR_CONNECTION* connection() const { return connection_; }
  SQLHSTMT statement() const { return connection_ ? connection_->statement : SQL_NULL_HSTMT; }
  int32_t columnCount() const { return static_cast<int32_t>(columns_.size()); }
  // The client type a result column is read and written as (0 for no such column).
  int32_t columnType(int16_t column) const {
    return column >= 1 && size_t(column) <= columns_.size() ? columns_[size_t(column) - 1].def.type : 0;
  }
  int32_t rowsFetched() const { return static_cast<int32_t>(rows_fetched_); }

  friend int db_open_cursor(DBCursor* cursor, DB_INSTANCE* inst, DB_STREAM* stream, int32_t kind);

 private:
  void traceExecuted();
  void traceDirect(std::u16string_view sql);
  struct ParamDesc {
    SQLSMALLINT sql_type = 0;
    SQLSMALLINT c_type = 0;
    SQLULEN column_size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = 0;
    SQLSMALLINT direction = SQL_PARAM_INPUT;
    size_t value_offset = 0;
    size_t indicator_offset = 0;
    size_t length_offset = 0;  // long: the row's data length
    size_t capacity_offset = 0;  // long: the row's buffer capacity
    bool long_value = false;
    size_t slot = 0;  // value slot bytes
  };
  struct ColumnBinding {
    DB_COLUMN_DEF def{};
    SQLSMALLINT sql_type = 0;  // as bound
    SQLSMALLINT c_type = 0;
    SQLULEN element = 0;       // bytes per row
    SQLULEN size = 0;          // ODBC size used for binding
    SQLSMALLINT digits = 0;
    int32_t extra = 0;
    bool long_value = false;
    std::vector<unsigned char> values;  // rowset × element
    std::vector<SQLLEN> indicators;     // rowset
    std::vector<unsigned char> long_buffer;
    SQLLEN long_length = 0;  // bytes read, SQL_NULL_DATA for NULL
    bool long_written = false;  // long_buffer holds the row's new value
    size_t read_offset = 0;
  };

  int openKind(DB_INSTANCE* inst, DB_STREAM* stream, int32_t kind);
  int openPooled(int32_t kind);
  int openOwnConnection(int32_t kind);
  int setUpConnection(CURSOR_CONNECTION* entry, int32_t kind);
  int applyIdentity(CURSOR_CONNECTION* entry);
  int allocateStatement(CURSOR_CONNECTION* entry);
  int releaseConnection();
  int applyUpdatable();
  int prepareBound(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql, int16_t count,
                   const int32_t* spec, int width, bool return_value, int32_t kind, int describe_when);
  int defineParameter(ParamDesc* p, int32_t client_type, int32_t size);
  int layoutParameters();
  int bindParameters();
  int bindParameter(size_t i);
  int describeParameters();
  int describeSelect();
  int describeColumn(SQLUSMALLINT n, ColumnBinding* c);
  int bindColumns();
  int readLongColumns();
  int sendLongValues(const SQLULEN* processed);
  int closeResult();
  int failed(SQLSMALLINT type, SQLHANDLE handle, SQLRETURN rc);
  ParamDesc* param(int16_t index, int* rc);
  unsigned char* paramSlot(const ParamDesc& p, int32_t row);
  SQLLEN* paramIndicator(const ParamDesc& p, int32_t row);
  ColumnBinding* column(int16_t column, int* rc);
  bool columnNull(const ColumnBinding& c, int16_t* null);
  const unsigned char* columnValue(const ColumnBinding& c) const;

  DB_INSTANCE* instance_ = nullptr;
  DB_STREAM* stream_ = nullptr;
  CURSOR_CONNECTION* connection_ = nullptr;
  std::vector<ParamDesc> params_;
  std::vector<unsigned char> param_buffer_;
  std::vector<std::vector<unsigned char>> row_buffers_;  // long values of array rows: [row * params + i]
  size_t param_row_size_ = 0;
  uint32_t array_size_ = 1;
  int32_t current_param_row_ = -1;
  bool row_set_ = false;  // a setter wrote the current row since the last execution
  bool return_value_ = false;
  bool has_output_ = false;
  bool has_data_at_exec_ = false;
  bool params_described_ = false;  // typed, or described by the first setter
  int describe_when_ = 0;          // 0 handled, 1 at the first execution
  std::vector<ColumnBinding> columns_;
  uint32_t current_row_ = 0;
  int32_t rowset_ = 1;
  SQLULEN rows_fetched_ = 0;
  bool described_ = false;
  bool result_open_ = false;
  bool updatable_ = false;
  int32_t state_ = 0;
};

int db_open_cursor(DBCursor* cursor, DB_INSTANCE* inst, DB_STREAM* stream, int32_t kind);
// One SQL text through a statement of its own on the connection given.
int db_execute_direct_on_connection(DB_INSTANCE* inst, SQLHDBC connection, std::u16string_view sql);

}  // namespace vyr::sqlserver
