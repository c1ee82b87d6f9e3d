// CliCursor: the cursor face (vyr/common/cursor.h) over ODBC and the CLIs of its shape,
// shared by every back-end reached that way. A cursor owns one ODBC statement on a
// connection its role decides (the primary one, a pooled or own connection, the
// autonomous or the SQL-trace connection) of the instance's CliSession, typed
// parameters in a row-wise buffer (arrays of them, long values sent at execution,
// output parameters), and the result's columns (rowsets, long values read in pieces).
// What differs between the DBMSs comes from the back-end's profile
// (vyr/odbc/cli_profile.h).
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vyr/column_def.h"
#include "vyr/common/cursor.h"
#include "vyr/odbc/cli_profile.h"
#include "vyr/odbc/cli_session.h"

namespace vyr::odbc {

// The cursor roles by the numbers the calls below take, a connection's entry stores and
// a profile's role hooks answer (CursorRole's own numbers).
constexpr int32_t kCursorPrimary = int32_t(vyr::common::CursorRole::kPrimary);
constexpr int32_t kCursorDefault = int32_t(vyr::common::CursorRole::kPooledDefault);
constexpr int32_t kCursorOwnTrans = int32_t(vyr::common::CursorRole::kOwnTransaction);
constexpr int32_t kCursorAutocommit = int32_t(vyr::common::CursorRole::kAutocommit);
constexpr int32_t kCursorPrimaryKeyset = int32_t(vyr::common::CursorRole::kPrimaryKeyset);
constexpr int32_t kCursorAutonomous = int32_t(vyr::common::CursorRole::kAutonomous);
constexpr int32_t kCursorTrace = int32_t(vyr::common::CursorRole::kTrace);
constexpr int32_t kCursorPrimaryDefault = int32_t(vyr::common::CursorRole::kPrimaryDefault);
constexpr int32_t kCursorForwardOnly = int32_t(vyr::common::CursorRole::kForwardOnly);

class CliCursor : public vyr::common::Cursor {
 public:
  CliCursor();
  ~CliCursor() override;
  CliCursor(const CliCursor&) = delete;
  CliCursor& operator=(const CliCursor&) = delete;

  // ---- the face
  int reset() override;
  void close() override { closeStatement(true); }
  int prepare(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql,
              vyr::common::CursorRole role = vyr::common::CursorRole::kPrimary) override {
    return prepare(inst, stream, sql, static_cast<int32_t>(role));
  }
  int prepareWithParams(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql,
                        std::span<const vyr::common::CursorParam> params,
                        vyr::common::CursorRole role = vyr::common::CursorRole::kPrimary) override;
  int prepareCall(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql,
                  std::span<const vyr::common::CursorParam> params, bool returns_value,
                  vyr::common::CursorRole role = vyr::common::CursorRole::kPrimary) override;
  int executeImmediate(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql) override;
  int executeCount(int32_t* rows) override { return executeEx(1, rows); }
  int executeRowset(int32_t rowset) override { return executeEx(rowset, nullptr); }
  int fetch() override;
  int setArraySize(int32_t rows) override;
  int nextParamRow() override;

  int setShort(int index, int null, int16_t value) override;
  int setInt(int index, int null, int32_t value) override;
  int setInt64(int index, int null, int64_t value) override;
  int setFloat(int index, int null, float value) override;
  int setDouble(int index, int null, double value) override;
  int setString(int index, int null, const char* value) override;
  int setWString(int index, int null, const VYRWCHAR* value) override;
  int setDate(int index, int null, const vyr::common::CursorTime* value) override;
  int setBlob(int index, int null, std::span<const unsigned char> value) override;
  int setNClob(int index, int null, std::u16string_view value) override;

  int getShort(int column, int* ind, int16_t* value) override;
  int getInt(int column, int* ind, int32_t* value) override;
  int getInt64(int column, int* ind, int64_t* value) override;
  int getFloat(int column, int* ind, float* value) override;
  int getDouble(int column, int* ind, double* value) override;
  int getString(int column, int* ind, char* value, size_t capacity) override;
  int getWString(int column, int* ind, VYRWCHAR* value, size_t capacity) override;
  int getDate(int column, int* ind, vyr::common::CursorTime* value) override;
  int getBlobSegment(int column, int32_t size, int* ind, int32_t* length, unsigned char* buffer) override;

  // The transaction of the cursor's connection: its own connection's, or the primary
  // one's with the back-end's bookkeeping; 0 on a connection that commits each statement.
  int commit() override;
  int rollback() override;

  int getReturnValue(int32_t* value) override;
  int getParamInt64(int index, int* ind, int64_t* value) override;
  int getParamWString(int index, int* ind, VYRWCHAR* value, size_t capacity) override;

  int getColumnDefs(int16_t* count, DB_COLUMN_DEF** defs, int32_t** sizes) override {
    return getColumnDefsEx(count, defs, sizes, nullptr, nullptr);
  }
  int getState() const override { return state_; }
  const vyr::common::CursorError& lastError() const override { return error_; }

  // ---- the CLI cursor's own
  // Ends the result and the parameters; `release` also gives the connection back.
  int closeStatement(bool release);
  // The roles by the numbers the profiles store.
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

  int executeQuery() { return executeEx(1, nullptr); }
  int executeEx(int32_t rowset, int32_t* rows);
  int flushResults();
  int setQueryTimeout(int32_t seconds);
  int useDatabase(const VYRWCHAR* database);
  // The profile's "use <database>" on the connection given, or on the cursor's statement.
  int switchDatabase(DB_INSTANCE* inst, SQLHDBC connection, const VYRWCHAR* database);
  int executeImmediate(DB_INSTANCE* inst, std::u16string_view sql);
  // Prepares and executes on a connection the cursor does not own (which stays open).
  int executeOnConnection(DB_INSTANCE* inst, SQLHDBC connection, std::u16string_view sql);
  // Opens the cursor's connection for a role without preparing anything.
  int open(DB_INSTANCE* inst, DB_STREAM* stream, int32_t kind);

  int getColumnDefs(int16_t* count, DB_COLUMN_DEF** defs, int32_t** sizes, int32_t** sql_types) {
    return getColumnDefsEx(count, defs, sizes, sql_types, nullptr);
  }
  int getColumnDefsEx(int16_t* count, DB_COLUMN_DEF** defs, int32_t** sizes, int32_t** sql_types,
                      int32_t** extras);
  int overrideColumnTypes(int16_t count, const DB_COLUMN_DEF* defs);
  // The result's first columns read as the caller's client types and text sizes
  // (characters), whatever the driver described, as many as the caller names: for a
  // caller that knows what it selects (DB_CT_STRING and DB_CT_CLOB fetch narrow text).
  // After the prepare, before the execution.
  int readColumnsAs(std::span<const vyr::common::CursorParam> columns);

  int setUInt(int index, int null, uint32_t value);
  int setUInt64(int index, int null, uint64_t value);
  int setDate(int index, int null, const SQL_TIMESTAMP_STRUCT* value);
  // Single-row statements bind the caller's data, which stays valid until execution (a
  // long text's wide value is made narrow in place).
  int setBlob(int index, int null, int32_t size, void* data);
  int setNClob(int index, int null, int32_t bytes, const VYRWCHAR* data);

  int getUInt(int column, int* ind, uint32_t* value);
  int getUInt64(int column, int* ind, uint64_t* value);
  int getDate(int column, int* ind, SQL_TIMESTAMP_STRUCT* value);
  int getBlobSegment(int column, int32_t size, int* ind, int32_t* length, void* buffer) {
    return getBlobSegment(column, size, ind, length, static_cast<unsigned char*>(buffer));
  }
  // *null (when given) tells an output parameter the procedure left NULL.
  int getParamInt(int index, int32_t* value, bool* null = nullptr);
  // *null (when given) tells an output parameter the procedure left NULL.
  int getParamInt64(int index, int64_t* value, bool* null = nullptr);
  int getParamDate(int index, SQL_TIMESTAMP_STRUCT* value);
  // An output text, cut to capacity - 1 characters; NULL gives an empty text.
  int getParamWString(int index, VYRWCHAR* value, size_t capacity);

  // The current row of the column buffer, for a positioned update.
  int setColumnValue(int column, int null, const void* value);
  // A long column's new value in the current row (`bytes` of it; wide text for a text or
  // XML column), written by the next updateCurrentRow.
  int setColumnLongValue(int column, int null, const void* data, int32_t bytes);
  // The next prepare makes a cursor that locks the rows it fetches, so each can be
  // written back where it stands; a later prepare of another statement makes a plain one.
  void setUpdatable() { updatable_ = true; }
  // Writes the current row's column buffers back to its row (a positioned update).
  int updateCurrentRow();

  // ---- a statement over the caller's own buffers
  // A caller that lays out its rows and parameters itself, binds them once and reuses
  // them row after row (the light builds' streams) runs its statement through these.
  // Each is the one client call on the cursor's statement and answers the client's
  // return code, so that the caller keeps its own diagnosis of a failure; without a
  // statement each answers SQL_INVALID_HANDLE and calls nothing.
  // A new statement on a connection the cursor does not own (the instance's, or a
  // stream's own connection); whatever the cursor held ends first. An instance without
  // a session gets none (SQL_INVALID_HANDLE).
  SQLRETURN allocateOn(DB_INSTANCE* inst, SQLHDBC connection);
  // The text prepared on that statement, as it is.
  SQLRETURN prepareStatementText(std::u16string_view sql);
  // An input marker, unless `direction` says output or input-output (a procedure's).
  SQLRETURN bindParameterTo(SQLUSMALLINT number, SQLSMALLINT c_type, SQLSMALLINT sql_type, SQLULEN size,
                            SQLSMALLINT digits, SQLPOINTER buffer, SQLLEN capacity, SQLLEN* indicator,
                            SQLSMALLINT direction = SQL_PARAM_INPUT);
  SQLRETURN bindColumnTo(SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER buffer, SQLLEN capacity,
                         SQLLEN* indicator);
  SQLRETURN executeBound();
  // Ends an open result; the statement stays prepared.
  SQLRETURN endResult();
  // The next block of `rows` rows into the bound columns (*fetched of them), or the next
  // row where `rows` is 1; SQL_NO_DATA past the last.
  SQLRETURN fetchBlock(int32_t rows, SQLULEN* fetched);
  // The next row by the plain fetch call.
  SQLRETURN fetchRow();
  // The next piece of a column of the current row, converted to `c_type`.
  SQLRETURN getPiece(SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER buffer, SQLLEN capacity, SQLLEN* got);
  SQLRETURN resultColumnCount(SQLSMALLINT* count);
  // The driver's types of an SQL type as the statement's result (SQLGetTypeInfo).
  SQLRETURN typeInfo(SQLSMALLINT sql_type);
  // The name of the statement's cursor (SQLGetCursorName), for a positioned update.
  SQLRETURN cursorName(SQLWCHAR* name, SQLSMALLINT capacity, SQLSMALLINT* length);
  // The rows the last execution changed.
  SQLRETURN affectedRows(SQLLEN* rows);
  // A statement attribute, a number or a pointer as the attribute takes.
  SQLRETURN setStatementAttr(SQLINTEGER attribute, SQLPOINTER value);
  // A result column as the driver describes it.
  SQLRETURN describeResultColumn(SQLUSMALLINT column, SQLWCHAR* name, SQLSMALLINT capacity, SQLSMALLINT* name_length,
                                 SQLSMALLINT* sql_type, SQLULEN* size, SQLSMALLINT* digits, SQLSMALLINT* nullable);
  SQLRETURN resultColumnAttribute(SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text, SQLSMALLINT capacity,
                                  SQLSMALLINT* length, SQLLEN* numeric);
  SQLRETURN nextResult();

  const CliConnection* connection() const { return connection_; }
  SQLHSTMT statement() const { return connection_ ? connection_->statement : SQL_NULL_HSTMT; }
  int32_t columnCount() const { return static_cast<int32_t>(columns_.size()); }
  // The client type a result column is read and written as (0 for no such column).
  int32_t columnType(int column) const {
    return column >= 1 && size_t(column) <= columns_.size() ? columns_[size_t(column) - 1].def.type : 0;
  }
  // Its size as described (characters of a text, 0 for a long value or no such column).
  int32_t columnSize(int column) const {
    return column >= 1 && size_t(column) <= columns_.size() ? columns_[size_t(column) - 1].def.size : 0;
  }
  int32_t rowsFetched() const { return static_cast<int32_t>(rows_fetched_); }
  // The last execution was told it touched no row (a searched change that matched none).
  bool touchedNoRow() const { return no_data_; }
  // Closes only the open result: the statement stays prepared and bound, to run again
  // (a procedure that answers a row, called once a row).
  int closeResultSet() { return closeResult(); }

 private:
  struct ParamDesc {
    SQLSMALLINT sql_type = 0;
    SQLSMALLINT c_type = 0;
    SQLULEN column_size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = 0;
    SQLSMALLINT direction = SQL_PARAM_INPUT;
    size_t value_offset = 0;
    size_t indicator_offset = 0;
    size_t length_offset = 0;    // long: the row's data length
    size_t capacity_offset = 0;  // long: the row's buffer capacity
    bool long_value = false;
    size_t slot = 0;  // value slot bytes
    bool own_copy = false;  // bound from a copy of its own, not from its slot
    bool unsized = false;   // a wide text whose column size the driver chooses
  };
  struct ColumnBinding {
    DB_COLUMN_DEF def{};
    SQLSMALLINT sql_type = 0;  // as bound
    SQLSMALLINT c_type = 0;
    SQLULEN element = 0;  // bytes per row
    SQLULEN size = 0;     // ODBC size used for binding
    SQLSMALLINT digits = 0;
    int32_t extra = 0;
    bool long_value = false;
    bool narrow = false;  // a text the caller reads as narrow text: fetched so
    std::vector<unsigned char> values;  // rowset × element
    std::vector<SQLLEN> indicators;     // rowset
    std::vector<unsigned char> long_buffer;
    SQLLEN long_length = 0;     // bytes read, SQL_NULL_DATA for NULL
    bool long_written = false;  // long_buffer holds the row's new value
    size_t read_offset = 0;
  };

  bool attach(DB_INSTANCE* inst);
  int openKind(DB_INSTANCE* inst, DB_STREAM* stream, int32_t kind);
  int openPooled(int32_t kind);
  int openOwnConnection(int32_t kind);
  int setUpConnection(CliConnection* entry, int32_t kind);
  int applyIdentity(CliConnection* entry);
  int allocateStatement(CliConnection* entry);
  int releaseConnection();
  int applyUpdatable();
  // A new statement handle on the cursor's connection, with its role's attributes.
  int renewStatement();
  int setAttributes(SQLHSTMT st, std::span<const CliStatementAttr> attributes);
  int prepareText(std::u16string_view sql);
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
  int sendLongValues(const SQLULEN* processed, int32_t only_row);
  int closeResult();
  SQLRETURN fetchNext(SQLHSTMT st);
  void markSet(const ParamDesc& p, int32_t row);
  int refuseUnset(int32_t last_row);
  int diagnose(SQLSMALLINT type, SQLHANDLE handle, SQLHDBC failed, int report);
  int failed(SQLSMALLINT type, SQLHANDLE handle, SQLRETURN rc);
  ParamDesc* param(int index, int* rc);
  unsigned char* paramSlot(const ParamDesc& p, int32_t row);
  SQLLEN* paramIndicator(const ParamDesc& p, int32_t row);
  ColumnBinding* column(int column, int* rc);
  bool columnNull(const ColumnBinding& c, int* ind);
  const unsigned char* columnValue(const ColumnBinding& c) const;
  void traceExecuted();
  void traceDirect(std::u16string_view sql);

  const CliProfile* profile_ = nullptr;
  const CliCalls* cli_ = &cli_odbc_calls();
  CliSession* session_ = nullptr;
  DB_INSTANCE* instance_ = nullptr;
  DB_STREAM* stream_ = nullptr;
  CliConnection* connection_ = nullptr;
  std::vector<ParamDesc> params_;
  std::vector<unsigned char> param_buffer_;
  std::vector<std::vector<unsigned char>> row_buffers_;  // long values of array rows: [row * params + i]
  std::vector<uint8_t> set_;                             // markers set: [row * params + i]
  size_t param_row_size_ = 0;
  uint32_t array_size_ = 1;
  int32_t current_param_row_ = -1;
  // The statement handle was given an array's row count: a statement prepared on it
  // later without an array sets it back to one row, or the driver would send the old
  // array's rows from past the new statement's buffer.
  bool paramset_left_ = false;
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
  // The statement handle took the updatable cursor's attributes, or has been prepared:
  // cursor attributes go on a handle before its first prepare (ODBC refuses them on a
  // prepared one) and stay on it.
  bool updatable_handle_ = false;
  bool handle_prepared_ = false;
  bool no_data_ = false;
  int32_t state_ = 0;
  vyr::common::CursorError error_;
  std::vector<std::vector<unsigned char>> face_values_;  // the face's long values by marker, bound until sent
};

// One SQL text through a statement of its own on the connection given; a failure goes
// through the profile's diagnosis into the extended error.
int cli_execute_direct_on_connection(DB_INSTANCE* inst, SQLHDBC connection, std::u16string_view sql);
// The same for a stream's connection: a failure is also the stream's extended error.
int cli_execute_direct_on_connection(DB_INSTANCE* inst, DB_STREAM* stream, SQLHDBC connection,
                                     std::u16string_view sql);

}  // namespace vyr::odbc
