// DBCursor: the statement object of the PostgreSQL back-end over libpq, and its
// implementation of the cursor face (vyr/common/cursor.h). Every statement of the
// back-end runs through one: named prepared statements with typed binary parameters and
// binary results, optional server-side cursors fetched in batches, and a savepoint
// around each statement so a failure undoes only itself. The face's roles map onto the
// session's two connections: the primary ones onto the primary, the autonomous, trace,
// pooled and own-transaction roles onto the secondary (the autocommit role commits it
// after each execution). A cursor prepared through the face keeps the face's rules (a
// marker never set is refused, a NULL number leaves the caller's value as it was); the
// back-end's own prepares keep the back-end's (such a marker goes as NULL, a NULL number
// reads as 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <chrono>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "connection/pg_error.h"
#include "connection/pg_instance.h"
#include "connection/pg_values.h"
#include "vyr/common/cursor.h"

typedef struct pg_result PGresult;
typedef unsigned int Oid;

struct ST_RASTER_VALUE;

namespace vyr::pg {

// (client type, size) of a declared parameter: the face's record, its direction unused
// outside prepareCall.
using PgParamDef = vyr::common::CursorParam;

// Counted bytes: setBlob sends `length` bytes; getBlob treats `length` as the
// buffer's capacity and grows the buffer (malloc/realloc) when the value is longer.
struct PgBytes {
  int32_t length;
  unsigned char* data;
};

// A counted value as the setters take it; a negative or absent one is empty.
inline std::span<const unsigned char> pg_bytes(const void* data, int32_t length) {
  if (!data || length <= 0) return {};
  return {static_cast<const unsigned char*>(data), size_t(length)};
}
inline std::u16string_view pg_wtext(const VYRWCHAR* text, int32_t bytes) {
  if (!text || bytes <= 0) return {};
  return {text, size_t(bytes) / 2};
}

class DBCursor final : public vyr::common::Cursor {
 public:
  using CursorRole = vyr::common::CursorRole;
  using CursorParam = vyr::common::CursorParam;

  DBCursor();
  ~DBCursor() override;
  DBCursor(const DBCursor&) = delete;
  DBCursor& operator=(const DBCursor&) = delete;

  // The connection of the next prepare: 0 the primary, 1 the secondary. The prepares
  // without a role keep it; those of the face choose it by their role.
  int useConnection(int which);
  // The connection a role runs on (0 primary, 1 secondary).
  static int connectionOf(CursorRole role);
  int reset() override;
  int setServerCursor(int flag);
  int setResultFormat(int format);
  int setPrintErrors(int flag);
  int disableSavepoint();
  int enableSavepoint();
  int setArraySize(int32_t rows) override;

  // The face's prepares: on the connection of `role`.
  int prepare(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql, CursorRole role) override;
  int prepareWithParams(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql,
                        std::span<const CursorParam> params, CursorRole role) override;
  // The text names the input and in/out markers; the call's row holds the return value
  // (when `returns_value`), then each output and in/out parameter in order.
  int prepareCall(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql,
                  std::span<const CursorParam> params, bool returns_value, CursorRole role) override;
  int executeImmediate(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql) override;

  // The back-end's own prepares, on the connection useConnection chose; the PostGIS
  // geometry and raster type ids declare markers of those client types.
  int prepare(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* sql);
  int prepareParams(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* sql, int count,
                    const PgParamDef* defs, int64_t shape_oid = 0, int64_t raster_oid = 0);
  int prepareWithParams(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* sql, int count,
                        const PgParamDef* defs, int64_t shape_oid = 0, int64_t raster_oid = 0);
  int describe();
  // For a statement run once, right after it is prepared: the next prepare (not of a
  // server cursor) only keeps the statement, and the first execution sends its parse,
  // its description and its execution in one round trip. A failing parse is reported
  // by that execution, with the code the prepare would have given.
  void prepareAtFirstExecute() { prepare_at_execute_ = true; }
  // The same for the next prepare of a server cursor, once: its SELECT's parse and
  // description, the DECLARE's parse, the DECLARE and the first FETCH go in the first
  // execution's round trip. A describe before that execution sends them as the prepare
  // would have.
  void declareAtFirstExecute() { declare_at_execute_ = true; }
  // For a read without savepoint on the bookkeeping connection that ends its transaction
  // right after: the execution (not of a server cursor) sends that COMMIT and the next
  // BEGIN in its own round trip. committedWithExecution() says whether both ran; the
  // caller commits as before when they did not.
  void commitWithExecution() { commit_with_execute_ = true; }
  // For a catalogue read that changes nothing (not a server cursor): its executions leave
  // the connection's transaction holding no work, so that the statements after it may go
  // without savepoints where nothing else is held (db_trans_primary_holds_nothing).
  void readsOnly() { reads_only_ = true; }
  bool committedWithExecution() const { return committed_with_execute_; }
  // With commitWithExecution, for the next execution only: a read of another statement
  // (UTF-8 text, values bound as texts, rows in `format`) after the COMMIT and BEGIN in
  // the same round trip, its rows handed to `take` when it succeeds. It runs in the new
  // transaction, which a failure of it takes back (a new one begins, and the reads
  // after it hand nothing over); it is not sent where the execution goes without its
  // COMMIT. Each call adds one read, sent in the order of the calls.
  void alsoWithExecution(std::string sql, std::vector<std::string> values, int32_t format, PgWarmTake take) {
    also_.push_back({std::move(sql), std::move(values), format, take});
  }
  int execute() { return executeCount(nullptr); }
  // A server cursor then fetches `rows` rows in its first batch (100 when 0) and
  // kLaterBatchRows in each later one.
  static constexpr int kLaterBatchRows = 1000;
  int executeRowset(int32_t rows) override {
    fetch_rows_ = rows > 0 ? rows : 0;
    return executeCount(nullptr);
  }
  int executeDiscard() { return executeCount(nullptr); }
  int executeCount(int32_t* rows) override {
    if (face_rules_)
      if (int rc = everyMarkerSet()) return rc;
    int rc = executeEx(rows);
    return commit_each_ ? committedEach(rc) : rc;
  }
  int executeEx(int32_t* rows_affected);
  // The next execute runs the prepared statement again even when no value was rebound.
  void rearm() { state_ &= ~4; }
  // Rows that a statement of the same text and values, sent ahead of this cursor's read,
  // answered: they become its result as its own execution's would, with no round trip
  // and nothing prepared (the cursor takes them over). QO_NO_MORE_ROWS without a row,
  // as the execution answers.
  int adoptRows(DB_INSTANCE* inst, PGresult* rows);
  int prepareAndExecute(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* sql, int rowset);
  int executeImmediate(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* sql);
  int fetch() override;
  int nextParamRow() override;
  // Gathered executions: queueParamRow keeps the parameters as bound now; sendQueued
  // sends every kept row as one batch (libpq's pipeline mode: an execution of the
  // prepared statement per row, no savepoint of its own, one sync) and returns without
  // its answers, so that the next batch is made while the database runs this one;
  // collectBatch reads the answers of the oldest batch sent. The first failing row ends
  // it all: its error is the one a single execute would have reported, *failed_row its
  // index in its batch, later batches are thrown away and the open transaction is
  // rolled back (nothing of it can be kept without a savepoint). The connection leaves
  // pipeline mode once no batch is on its way. executeQueued sends and reads everything.
  // Each batch runs under a savepoint of its own, so that a batch sent as one statement
  // (see setBatchStatement) can be taken back and replayed row by row to find the row
  // that fails and its own error.
  int queueParamRow();
  int queuedRows() const { return queued_rows_; }
  size_t queuedBytes() const { return queued_bytes_.size(); }
  int sendQueued();
  int batchesInFlight() const { return int(inflight_.size()) + copy_done_batches_ + (copy_ended_ ? 1 : 0); }
  int collectBatch(int* failed_row);
  // The transaction's commit follows once every batch is in: it ends the last COPY's
  // savepoint with it, so collecting that COPY sends no release of its own. Holds until
  // the last COPY's answer is read.
  void commitFollows(bool follows = true) { commit_follows_ = follows; }
  int executeQueued(int* failed_row);
  void discardQueued();
  // Reads and drops every batch on its way, and leaves pipeline mode.
  void drainBatches();
  // A statement that inserts `rows` rows at once: its markers are the prepared
  // statement's, row after row. A batch of exactly that many rows goes as one execution
  // of it (prepared when the first such batch goes); any other batch as one execution
  // of the prepared statement per row.
  int setBatchStatement(const VYRWCHAR* sql, int rows);
  int batchStatementRows() const { return batch_rows_; }
  // Batches go instead as binary COPYs of the table, one per batch under a savepoint of
  // its own: a COPY's rows are sent and ended at once, and its answer is read when the
  // next batch goes (or by collectBatch), so that the database inserts them while the
  // next batch is made. A failing COPY is taken back and its rows replayed one at a time
  // through the prepared statement, as a failing batch statement is. `copy_sql` is the
  // COPY's text, `column_oids` the type of the column each parameter fills, `shape_param`
  // (0-based, -1 none) the parameter whose EWKB gets the column's srid `srid`. Refused
  // (nonzero, batches as before) when a parameter's binary form is not its column's
  // receive form; a COPY the database refuses at its start leaves the batches to the
  // statements from then on.
  int setCopyForm(const VYRWCHAR* copy_sql, const std::vector<Oid>& column_oids, int shape_param, int32_t srid,
                  Oid geometry_oid);
  // The batches a COPY's start covers: one statement starts this many COPYs in turn, each
  // under its savepoint (the one before released), so that the database goes from one
  // batch's COPY to the next one's start without waiting for the client. A COPY of the
  // statement that no batch takes (the load ends, another statement comes) ends empty.
  void setCopySpan(int batches) { copy_span_ = batches < 1 ? 1 : batches; }
  bool copyForm() const { return !copy_sql_.empty(); }
  // The next batch's rows keep a savepoint each where one is refused: the batch is taken
  // back and its rows go again one at a time, each under its own savepoint, so the rows
  // around a refused one stay and the transaction goes on. With `own_last` the batch's
  // last row is the sending call's own: it goes only when no row before it was refused
  // (that call answers the refusal). The failing row's error is the batch's answer;
  // refusedRows() lists the refused rows' places, and a batch whose rows all go in alone
  // answers 0.
  void rowsKeepSavepoints(bool own_last) { alone_next_ = true, alone_own_last_ = own_last; }
  const std::vector<int>& refusedRows() const { return refused_rows_; }
  // Executions under their savepoints, sent without waiting for their answers, so that
  // the database runs them while the caller makes its next rows: each its own savepoint,
  // execution, release and sync, in order. False, with nothing sent, where a row cannot
  // go so (no savepoint applies, something else is on its way on the connection, a
  // trace records statements): the caller then executes as usual. Until every answer
  // is read the connection is in pipeline mode: the first other statement on it reads
  // them (the insert's pending work does that).
  bool sendExecuteAhead();
  int executesAhead() const { return int(exec_ahead_.size()); }
  bool executeAheadPending() const { return !exec_ahead_.empty(); }
  // Reads the answers of the oldest execution sent ahead (`all`: of every one): 0, or
  // the failure an execute of that row would have returned, its error stored and
  // *failed_at its place (0 the oldest). A failing row leaves the transaction failed,
  // so the database refused every later one: those are read too, the transaction goes
  // back to the failing row's savepoint and goes on, and the later rows are sent again,
  // in order, with the values they first went with: they stay on their way. Where they
  // cannot go again (the transaction itself was lost) they go with the transaction,
  // whose commit then fails.
  int collectExecuteAhead(bool all, int* failed_at);
  // Reads and drops them all: for a transaction that is about to go back whole.
  void dropExecuteAhead();
  // Outside a user transaction the CLOSE of a cursor declared in the open transaction
  // waits for that transaction's end (db_close_at_end), unless `now`.
  int closeServerCursor(bool now = false);
  void close() override;
  // Reads the answers of the batch fetched ahead (see fetchAhead), so that the
  // connection takes another statement; the batch stays for the next fetch. A batch that
  // failed is taken back to its savepoint now, its error kept for the next fetch.
  void settleFetchAhead();

  int setSavepoint(const char* = nullptr);
  int releaseSavepoint(const char* = nullptr);
  int rollbackToSavepoint(const char* = nullptr);

  int commit() override;
  int rollback() override;

  int getState() const override { return state_; }
  int getRowCount() const { return rows_in_result_; }
  int getRowsAffected() const { return rows_affected_; }
  int getExecuteCount() const { return execute_count_; }
  int hasShapeColumn() const { return has_shape_; }
  int hasRasterColumn() const { return has_raster_; }
  int savepointsDisabled() const { return savepoints_disabled_; }
  const char* statementName() const { return stmt_name_; }
  // The record of the last failure the DBMS reported (SQLSTATE, message, hint), whether
  // or not it was stored as the extended error; code 0 before any. lastError is the
  // same in the face's form.
  const DB_PG_ERROR& pgError() const { return last_error_; }
  const vyr::common::CursorError& lastError() const override;
  void clearLastError() { last_error_ = DB_PG_ERROR{}; }
  // Command tag of the last command result ("COMMIT", "ROLLBACK", ...), "" when none.
  const char* commandStatus() const;
  int getColumnDefs(int16_t* count, DB_COLUMN_DEF** defs, int32_t** sizes) override {
    return getColumnDefs(count, defs, sizes, nullptr);
  }
  // The same with each column's type id.
  int getColumnDefs(int16_t* count, DB_COLUMN_DEF** defs, int32_t** sizes, int64_t** oids);
  int getColumnTypeOid(int col, int64_t* oid) const;
  int setColumnTypes(const DB_COLUMN_DEF* defs);

  // Parameters (1-based position; is_null 1 sends SQL NULL).
  int setInt(int pos, int is_null, int32_t v) override;
  int setUInt(int pos, int is_null, uint32_t v) { return setInt(pos, is_null, int32_t(v)); }
  int setShort(int pos, int is_null, int16_t v) override;
  int setInt64(int pos, int is_null, int64_t v) override;
  int setFloat(int pos, int is_null, float v) override;
  int setDouble(int pos, int is_null, double v) override;
  int setString(int pos, int is_null, const char* v) override;
  int setWString(int pos, int is_null, const VYRWCHAR* v) override;
  int setDate(int pos, int is_null, const PgTime* t) override;
  int setTimestamp(int pos, int is_null, const PgTime* t);
  int setNClob(int pos, int is_null, std::u16string_view v) override;
  int setXml(int pos, int is_null, std::u16string_view v) { return setNClob(pos, is_null, v); }
  int setBlob(int pos, int is_null, std::span<const unsigned char> v) override;
  // An ST_Raster value in its binary form.
  int setRaster(int pos, int is_null, const ST_RASTER_VALUE* v);

  // Columns of the current row (1-based; ind receives 1 for NULL).
  int getShort(int col, int* ind, int16_t* v) override;
  int getInt(int col, int* ind, int32_t* v) override;
  int getUInt(int col, int* ind, uint32_t* v);
  int getInt64(int col, int* ind, int64_t* v) override;
  int getFloat(int col, int* ind, float* v) override;
  int getDouble(int col, int* ind, double* v) override;
  int getString(int col, int* ind, char* buf, size_t cap) override;
  int getWString(int col, int* ind, VYRWCHAR* buf, size_t cap) override;
  int getDate(int col, int* ind, PgTime* t) override;
  int getTimestamp(int col, int* ind, PgTime* t);
  int getLength(int col, int* ind, int32_t* len);
  int getBlobSegment(int col, int32_t most, int* ind, int32_t* len, unsigned char* dst) override;
  int getClobSegment(int col, int32_t dst_bytes, int* ind, int32_t* len, VYRWCHAR* dst);
  int getBlob(int col, int* ind, PgBytes* buf, int32_t* len);
  // Parses the binary ST_Raster value into *v (its pieces become the caller's); nothing
  // when NULL.
  int getRaster(int col, int* ind, ST_RASTER_VALUE* v);

  // A call's outputs (prepareCall), read from its row.
  int getReturnValue(int32_t* v) override;
  int getParamInt64(int pos, int* ind, int64_t* v) override;
  int getParamWString(int pos, int* ind, VYRWCHAR* buf, size_t cap) override;

 private:
  // The autocommit role: the secondary committed after an execution that worked.
  int committedEach(int rc);
  // The face's prepares refuse to send a marker never set.
  int everyMarkerSet();
  // The column of the call's row holding parameter `pos`, or a negative code.
  int outputColumn(int pos) const;
  enum StorePolicy { kStoreAll, kStoreSyntax, kStoreIoOnly };
  PGresult* run(const char* sql);
  int fail(PGresult* res, StorePolicy policy);
  void clearResult();
  void nameStatement();
  int declareParam(int i, const PgParamDef& def, const char* utf8sql, int64_t shape_oid,
                   int64_t raster_oid);
  int paramSlot(int pos, int is_null, size_t need);
  int savepointCommand(const char* fmt, bool again_after_recovery);
  // One command of a guarded round trip: sends it (libpq's send call, 1 when queued)
  // and names it for the statement observer (null: not observed).
  struct GuardedStep {
    std::function<int(PGconn*)> send;
    const char* observed = nullptr;
  };
  // Sends the statement's savepoint, `steps` and the savepoint's release as one pipeline
  // and reads every answer: one round trip where there were three or more. `results`
  // gets one answer per step (null for one never sent), `*released` whether the release
  // succeeded. False, with nothing run, when no savepoint applies (unless `unguarded_too`:
  // then the steps go alone, for steps that change nothing), the pipeline cannot be used
  // or the savepoint itself failed: the caller then goes step by step, which recovers a
  // lost savepoint.
  bool runGuarded(const std::vector<GuardedStep>& steps, std::vector<PGresult*>* results, bool* released,
                  bool unguarded_too = false);
  // runGuarded in two halves: what was sent, and the reading of its answers.
  struct GuardedSend {
    bool guard = false;
    size_t steps = 0, sent = 0;
    bool broken = false;
  };
  bool sendGuarded(const std::vector<GuardedStep>& steps, bool unguarded_too, GuardedSend* g);
  // The commands of a guarded round trip, on a connection already in pipeline mode.
  void sendGuardedSteps(const std::vector<GuardedStep>& steps, bool guard, GuardedSend* g);
  // `leave_pipeline` false keeps the connection in pipeline mode for what was sent after.
  bool readGuarded(const GuardedSend& g, std::vector<PGresult*>* results, bool* released,
                   bool leave_pipeline = true);
  // A server cursor's next batch is asked for as soon as a full batch arrives, so the
  // database reads it while this one's rows are taken (its answers read by the next
  // fetch, or by the first other statement on the connection).
  void fetchAhead(int batch_rows);
  // The later batch sent in the pipeline of the execution that declares the cursor.
  void fetchAheadWithExecution();
  void dropFetchAhead();
  int describeResult();
  // The parse (and description) of the kept statement, `prefix` the DECLARE before `text`.
  int prepareOnServer(const std::string& text, const std::string& prefix);
  int prepareKept();
  void markLost();
  bool inTransaction() const;
  // Whether this statement goes without its savepoint: outside a user transaction on a
  // primary whose transaction holds nothing a rollback would lose (a cursor's later
  // batches keep theirs). Decided when the savepoint would be set; its release and
  // rollback follow that decision (unguarded_).
  bool mayGoUnguarded();
  // An execution on the cursor's connection: its transaction now holds work, unless the
  // cursor only reads.
  void noteWork();
  struct Cell {
    const char* v = nullptr;  // null for SQL NULL
    int len = 0;
    Oid type = 0;
    int binary = 0;
  };
  bool cellAt(int col, int* ind, Cell& cell);
  const char* nextPiece(int col, int* ind, int32_t most, int32_t* piece, bool whole_chars);
  template <typename T>
  int readAs(int col, int* ind, T* v);
  int integerValue(int col, int* ind, int64_t* v);
  int floatingValue(int col, int* ind, double* v);
  int timeValue(int col, int* ind, PgTime* t, bool with_msec);

  DB_INSTANCE* inst_ = nullptr;
  DB_STREAM* stream_ = nullptr;
  int print_errors_ = 0;
  int array_size_ = 1;
  int param_row_ = -1;
  PGresult* res_ = nullptr;
  PGconn* conn_ = nullptr;
  char stmt_name_[64] = {};
  int result_format_ = 1;
  char* sql_ = nullptr;
  size_t sql_cap_ = 0;
  int no_result_columns_ = 0;
  int selector_ = 0;
  int nparams_ = 0;
  int* lengths_ = nullptr;
  int* caps_ = nullptr;
  char** values_ = nullptr;
  int* formats_ = nullptr;
  Oid* types_ = nullptr;
  int rows_in_result_ = 0;
  int total_rows_ = 0;
  int rows_affected_ = 0;
  int current_row_ = 0;
  int described_ = 0;
  int16_t ncols_ = 0;
  DB_COLUMN_DEF* cols_ = nullptr;
  int32_t* col_sizes_ = nullptr;
  int64_t* col_oids_ = nullptr;
  int32_t* read_offsets_ = nullptr;
  int state_ = 0;
  bool prepare_at_execute_ = false;
  bool commit_with_execute_ = false, committed_with_execute_ = false;
  struct AlsoRead {  // alsoWithExecution's statements
    std::string sql;
    std::vector<std::string> values;
    int32_t format = 0;
    PgWarmTake take = nullptr;
  };
  std::vector<AlsoRead> also_;
  bool reads_only_ = false;
  bool unguarded_ = false;  // the statement under way went without its savepoint
  int64_t declared_in_ = -1;  // the connection's transaction (trans_serial) of the DECLARE
  bool prepare_pending_ = false;  // kept by prepareParams, not yet sent
  bool declare_at_execute_ = false;  // the next server cursor's prepare is kept
  size_t select_at_ = 0;  // where a kept server cursor's SELECT starts in sql_
  int execute_count_ = 0;
  int savepoints_disabled_ = 0;
  int has_shape_ = 0;
  int has_raster_ = 0;
  int server_cursor_ = 0;
  int cursor_open_ = 0;  // the server cursor is declared and not yet closed
  char cursor_name_[128] = {};
  int fetch_rows_ = 0;  // rows of the first server-cursor batch; 0 the default
  bool batch_short_ = false;  // the last batch held fewer rows than asked for: the end
  // The batch fetched ahead: sent (answers unread), or read and kept for the next fetch.
  // An execution sent ahead and the values it went with, kept to send it again when a
  // row before it fails (the failed transaction refuses it).
  struct AheadExec {
    GuardedSend g;
    std::vector<char> bytes;
    std::vector<int> lengths;  // per parameter: its bytes, -1 for NULL
  };
  std::deque<AheadExec> exec_ahead_;  // executions sent ahead, their answers unread, oldest first
  // Sends an execution of the prepared statement with the kept values under its savepoint.
  void sendAheadExec(AheadExec& e);
  // Appends the parameters as bound now to kept values (may throw std::bad_alloc).
  void keepParamRow(std::vector<char>* bytes, std::vector<int>* lengths) const;
  bool ahead_sent_ = false, ahead_read_ = false;
  GuardedSend ahead_;
  bool ahead_guarded_ = false, ahead_released_ = false;
  std::vector<PGresult*> ahead_got_;
  bool ahead_rolled_back_ = false;  // a failed batch, taken back when it was read
  int ahead_rollback_rc_ = 0;
  std::vector<char> queued_bytes_;   // the kept rows' values, one after the other
  std::vector<int> queued_lengths_;  // per row and parameter: its bytes, -1 for NULL
  int queued_rows_ = 0;
  struct InflightBatch {
    int rows = 0;
    int statements = 0;    // executions sent: one for a whole batch, else one per row
    bool whole = false;    // sent as one execution of the batch statement
    bool guarded = false;  // between a savepoint and its release
    bool alone = false;     // see rowsKeepSavepoints
    bool own_last = false;
    std::vector<char> bytes;   // the rows' values, kept for a replay
    std::vector<int> lengths;
    std::chrono::steady_clock::time_point sent;
  };
  std::deque<InflightBatch> inflight_;  // batches sent whose answers are not read yet
  std::string batch_sql_;               // the batch statement's text, empty without one
  std::vector<int> batch_formats_;
  char batch_name_[72] = {};            // set once it is prepared
  int batch_rows_ = 0;
  int prepareBatchStatement();
  // The binary COPY: how each parameter's bound value is written into a row.
  enum class CopyField { kAsBound, kText, kEwkbSrid };
  std::string copy_sql_;               // empty: batches go as statements
  std::vector<CopyField> copy_fields_;
  int32_t copy_srid_ = 0;
  bool copy_ended_ = false;            // a COPY's rows are sent, its answer not read yet
  bool copy_held_ = false;             // a COPY went in; its savepoint is not released yet
  bool copy_worked_ = false;           // a COPY of this statement went in
  bool commit_follows_ = false;        // see commitFollows
  int copy_done_batches_ = 0;          // batches of COPYs that went in, not yet collected
  int copy_rows_ = 0;
  std::vector<char> copy_bytes_;       // the sent COPY's rows, kept for a replay
  std::vector<int> copy_lengths_;
  std::vector<char> copy_data_;        // one batch in COPY's binary form
  int sendCopy();
  // Starts the batch's COPY, and the later batches' of its span, in one statement.
  int startCopies();
  int copy_span_ = 1;       // see setCopySpan
  // Reads the sent COPY's answer; `release` ends its savepoint now (else the next COPY's
  // start does). With `next`, a COPY of the same statement that follows is left open for
  // the next batch (*next true); else it ends empty.
  int readCopy(bool release, bool* next = nullptr);
  void dropCopy();
  int replayBatch(const InflightBatch& batch, PGresult** failure);
  int replayAlone(const InflightBatch& batch, PGresult** failure);
  int answerAlone(const InflightBatch& batch, PGresult* failure);
  bool alone_next_ = false, alone_own_last_ = false;  // see rowsKeepSavepoints
  bool copy_alone_ = false, copy_own_last_ = false;   // of the sent COPY
  std::vector<int> refused_rows_;
  int rollbackWhole();
  int failBatches(PGresult* failure, bool lost = false);
  DB_PG_ERROR last_error_{};
  mutable vyr::common::CursorError face_error_;  // lastError's copy, made when asked
  bool commit_each_ = false;                      // prepared in the autocommit role
  bool face_rules_ = false;                        // prepared through the face
  std::vector<char> set_;                         // per marker: set since the prepare
  bool call_returns_ = false;                     // a call with a return value
  std::vector<int16_t> call_columns_;             // per call parameter: its row column, 0 none
};

// Whether per-statement savepoints are off: only when IGNORE_SAVE_POINT says "TRUE".
bool db_savepoints_disabled_by_env();

}  // namespace vyr::pg
