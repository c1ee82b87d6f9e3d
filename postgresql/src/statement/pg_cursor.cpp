/*
 * Runs SQL over libpq: a statement is prepared and described, its parameters are bound into one
 * buffer per marker, it is executed, and rows are read cell by cell from the current result.
 * Inside a transaction a step normally runs under a savepoint, so a failure costs that step and
 * not the caller's earlier work. Preparing comes before binding and executing; close or reset ends
 * the statement and frees its buffers. To save round trips, later fetches, batches and COPY loads
 * are sent before their answers are read, so answers must be collected in sending order before the
 * connection is used otherwise.
 */
#include "statement/pg_cursor.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <type_traits>
#include <unistd.h>

#include <libpq-fe.h>

#include "statement/pg_connection.h"
#include "connection/pg_db_stream.h"
#include "connection/pg_error.h"
#include "statement/pg_renumber.h"
#include "statement/pg_trace.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "raster/pg_st_raster.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::pg {

namespace {

// Shared by the cursors of the whole process, so two statements named within the same second still
// get different names. It is atomic so that concurrent naming yields distinct numbers.
std::atomic<int> g_name_counter{0};

// A kept value of no bytes: libpq reads a null value pointer as SQL NULL, so an empty
// value must point somewhere.
const char kNoBytes[1] = {0};

// Points one kept row's parameters into `vals` and `lens` (NULLs as null pointers),
// reading its values from `bytes` at `*at`, which it moves past them. False when a length
// runs past the kept bytes.
bool unpack_param_row(const std::vector<char>& bytes, const int* lengths, int nparams, size_t* at,
                      const char** vals, int* lens) {
  // Lengths 3, -1 and 0 give a pointer to three bytes, a null pointer and a pointer to kNoBytes;
  // only the first moves *at. The pointers lead into `bytes`, which must not change until they
  // have been sent.
  for (int i = 0; i < nparams; ++i) {
    const int n = lengths[i];
    if (n > 0 && *at + size_t(n) > bytes.size()) return false;
    vals[i] = n < 0 ? nullptr : n == 0 ? kNoBytes : bytes.data() + *at;
    lens[i] = n < 0 ? 0 : n;
    if (n > 0) *at += size_t(n);
  }
  return true;
}

// A kept batch's rows one after another as a statement's parameters: the lengths run row
// by row, a row's missing lengths read as nulls.
class KeptRows {
 public:
  // Keeps references only, so the batch must outlive this object. Rows have to be read in order
  // from 0, because at_ only moves forward. The extra element keeps the arrays non-empty for a
  // statement without parameters.
  KeptRows(const std::vector<char>& bytes, const std::vector<int>& lengths, int nparams)
      : bytes_(bytes), lengths_(lengths), nparams_(nparams), vals_(size_t(nparams) + 1),
        lens_(size_t(nparams) + 1), row_lengths_(size_t(nparams) + 1) {}
  // False where the row's values run past the kept bytes.
  bool read(int row) {
    for (int i = 0; i < nparams_; ++i) {
      const size_t slot = size_t(row) * size_t(nparams_) + size_t(i);
      row_lengths_[size_t(i)] = slot < lengths_.size() ? lengths_[slot] : -1;
    }
    return unpack_param_row(bytes_, row_lengths_.data(), nparams_, &at_, vals_.data(), lens_.data());
  }
  const char* const* values() const { return vals_.data(); }
  const int* lengths() const { return lens_.data(); }

 private:
  const std::vector<char>& bytes_;
  const std::vector<int>& lengths_;
  int nparams_;
  std::vector<const char*> vals_;
  std::vector<int> lens_, row_lengths_;
  size_t at_ = 0;
};

// Oids of built-in types, which PostgreSQL fixes. Shape and raster types have no fixed oid and are
// compared with those found in the instance.
constexpr Oid kBool = 16, kBytea = 17, kChar = 18, kName = 19, kInt8 = 20, kInt2 = 21,
              kInt4 = 23, kText = 25, kOid = 26, kXml = 142, kFloat4 = 700, kFloat8 = 701,
              kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTime = 1083, kTimestamp = 1114,
              kTimestamptz = 1184, kInterval = 1186, kTimetz = 1266, kNumeric = 1700;

// libpq reports a null result as a fatal error, so an answer that never came counts as a failure
// here and needs no check of its own.
bool ok_status(const PGresult* r) {
  ExecStatusType s = PQresultStatus(r);
  return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

bool starts_with_ci(const std::string& s, const char* word) {
  size_t n = std::strlen(word);
  return s.size() >= n && strncasecmp(s.c_str(), word, n) == 0;
}

// Writes a value in network byte order. The swap is unconditional and so presumes a little-endian
// host; memcpy keeps it free of alignment demands on dst. The int32 value 1 goes out as the bytes
// 00 00 00 01.
template <typename T>
void put_be(char* dst, T v) {
  if constexpr (sizeof(T) == 2) {
    uint16_t u;
    std::memcpy(&u, &v, 2);
    u = __builtin_bswap16(u);
    std::memcpy(dst, &u, 2);
  } else if constexpr (sizeof(T) == 4) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    u = __builtin_bswap32(u);
    std::memcpy(dst, &u, 4);
  } else {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    u = __builtin_bswap64(u);
    std::memcpy(dst, &u, 8);
  }
}

template <typename T>
T get_be(const char* src) {
  T v;
  if constexpr (sizeof(T) == 2) {
    uint16_t u;
    std::memcpy(&u, src, 2);
    u = __builtin_bswap16(u);
    std::memcpy(&v, &u, 2);
  } else if constexpr (sizeof(T) == 4) {
    uint32_t u;
    std::memcpy(&u, src, 4);
    u = __builtin_bswap32(u);
    std::memcpy(&v, &u, 4);
  } else {
    uint64_t u;
    std::memcpy(&u, src, 8);
    u = __builtin_bswap64(u);
    std::memcpy(&v, &u, 8);
  }
  return v;
}

// A type the instance does not know has an oid of 0 or less, and the test x > 0 keeps it from
// matching a column that has no type.
bool shape_oid(const DB_INSTANCE* inst, Oid t) {
  const PgTypeOids& o = inst->oids;
  const int64_t all[] = {o.st_geometry,   o.st_geomcollection,  o.st_point,
                         o.st_multipoint, o.st_linestring,      o.st_multilinestring,
                         o.st_polygon,    o.st_multipolygon,    o.geometry};
  for (int64_t x : all)
    if (x > 0 && Oid(x) == t) return true;
  return false;
}

}  // namespace

bool db_savepoints_disabled_by_env() {
  // Savepoints guard the caller's earlier uncommitted work, so they stay on unless
  // explicitly switched off.
  const char* v = env_value("IGNORE_SAVE_POINT");
  return v && strcasecmp(v, "TRUE") == 0;
}

DBCursor::DBCursor() { reset(); }

DBCursor::~DBCursor() { close(); }

// The selector is set after the reset, which puts it back to the primary connection. A statement
// prepared before this call is closed.
int DBCursor::useConnection(int which) {
  if (which != 0 && which != 1) return QO_INVALID_PARAM_VALUE;
  reset();
  selector_ = which;
  return 0;
}

// Maps a role to 0 for the primary connection or 1 for the secondary one. A value outside the
// enumeration gives -1, which the prepares turn into an invalid-parameter error.
int DBCursor::connectionOf(CursorRole role) {
  switch (role) {
    case CursorRole::kPrimary:
    case CursorRole::kPrimaryKeyset:
    case CursorRole::kPrimaryDefault:
    case CursorRole::kForwardOnly: return 0;
    case CursorRole::kPooledDefault:
    case CursorRole::kOwnTransaction:
    case CursorRole::kAutocommit:
    case CursorRole::kAutonomous:
    case CursorRole::kTrace: return 1;
  }
  return -1;
}

// Ends the statement and puts the settings back to their defaults. Only the server-cursor wish
// survives: close clears it, so it is saved around that call. Other settings that must outlive a
// prepare are saved by prepareParams.
int DBCursor::reset() {
  int keep_server = server_cursor_;
  close();
  server_cursor_ = keep_server;
  execute_count_ = 0;
  savepoints_disabled_ = db_savepoints_disabled_by_env() ? 1 : 0;
  has_shape_ = has_raster_ = 0;
  stmt_name_[0] = 0;
  result_format_ = 1;
  param_row_ = -1;
  array_size_ = 1;
  selector_ = 0;
  print_errors_ = 0;
  no_result_columns_ = 0;
  total_rows_ = 0;
  fetch_rows_ = 0;
  commit_each_ = false;
  commit_with_execute_ = committed_with_execute_ = false;
  reads_only_ = unguarded_ = false;
  declared_in_ = -1;
  face_rules_ = false;
  set_.clear();
  call_returns_ = false;
  call_columns_.clear();
  return 0;
}

// Takes effect at the next prepare, where the DECLARE is put in front of the text. It is a wish
// only: prepareParams withdraws it for a statement that does not start with SELECT.
int DBCursor::setServerCursor(int flag) {
  server_cursor_ = flag ? 1 : 0;
  return 0;
}

int DBCursor::setResultFormat(int format) {
  if (format != 0 && format != 1) return QO_INVALID_PARAM_VALUE;
  result_format_ = format;
  return 0;
}

int DBCursor::setPrintErrors(int flag) {
  print_errors_ = flag;
  return 0;
}

int DBCursor::disableSavepoint() {
  savepoints_disabled_ = 1;
  return 0;
}

int DBCursor::enableSavepoint() {
  savepoints_disabled_ = 0;
  return 0;
}

// Accepted for the interface's sake and ignored; array_size_ stays at the 1 set by reset.
int DBCursor::setArraySize(int) { return 0; }

// The way for commands that need the connection to themselves. Whatever is still on its way in a
// pipeline is settled first, since PQexec is refused in pipeline mode. The result belongs to the
// caller, except where it is handed on to fail.
PGresult* DBCursor::run(const char* sql) {
  if (inst_ && inst_->exec_observer) inst_->exec_observer(inst_->exec_observer_ctx, conn_, sql);
  db_pipeline_settle(inst_, conn_);
  return PQexec(conn_, sql);
}

void DBCursor::clearResult() {
  if (res_) PQclear(res_);
  res_ = nullptr;
}

// Turns a failed result into an error code and takes over the result, also when it is res_, which
// is then set to null; callers must not clear it again. A null result is allowed. last_error_ is
// set each time, while the policy decides whether the stream or, without one, the instance keeps
// the error too.
int DBCursor::fail(PGresult* res, StorePolicy policy) {
  DB_PG_ERROR err = db_pg_get_error(inst_, res);
  last_error_ = err;
  // A stream keeps every failure of its statement: its caller reads the DBMS message there.
  bool store = policy == kStoreAll ||
               (policy == kStoreSyntax && (stream_ || err.code == QO_DB_IO_ERROR || err.code == QO_SQL_SYNTAX_ERROR)) ||
               (policy == kStoreIoOnly && err.code == QO_DB_IO_ERROR);
  if (store) {
    if (stream_)
      db_stream_set_pg_xerr(stream_, err);
    else
      db_instance_set_pg_xerr(inst_, err);
  }
  if (print_errors_) db_print_pg_error(inst_, err, nullptr);
  if (res) PQclear(res);
  if (res == res_) res_ = nullptr;
  return err.code;
}

void DBCursor::nameStatement() {
  int n = ++g_name_counter;
  // Unsigned forms: the names also appear as SQL identifiers (SAVEPOINT, DEALLOCATE),
  // where a minus sign (connection id -1 before it is known) would not parse.
  std::snprintf(stmt_name_, sizeof stmt_name_, "vyr_%u_%u_%u", unsigned(std::time(nullptr)),
                unsigned(n), unsigned(inst_ ? inst_->vyr_id : -1));
}

// Asks the instance's own bookkeeping for the selected connection, not the server. A transaction
// that has failed on the server therefore still counts as open here, which is what lets the
// rollback methods act on it.
bool DBCursor::inTransaction() const {
  if (!inst_) return false;
  return selector_ == 1 ? inst_->in_trans_secondary != 0 : inst_->in_trans_primary != 0;
}

void DBCursor::markLost() {
  // Work of an open user transaction on the primary was rolled back behind the
  // caller's back: its commit must fail rather than report success.
  if (inst_ && selector_ == 0 && inst_->user_trans) inst_->user_trans_lost = 1;
  // What was held back for that transaction goes with it.
  if (inst_ && selector_ == 0) db_pending_drop(inst_);
}

// fmt holds one %s for the statement name. When the transaction or the savepoint turns out to be
// gone, the whole transaction is rolled back and begun again. A SAVEPOINT is then repeated, while
// a RELEASE or ROLLBACK TO is not, as its savepoint no longer exists.
int DBCursor::savepointCommand(const char* fmt, bool again_after_recovery) {
  char sql[160];
  std::snprintf(sql, sizeof sql, fmt, stmt_name_);
  PGresult* r = run(sql);
  if (ok_status(r)) {
    PQclear(r);
    return 0;
  }
  // The SQLSTATE points into r, so it is compared before r is cleared. The four states stand for
  // no active transaction, a failed transaction and the two invalid-savepoint cases.
  const char* st = PQresultErrorField(r, PG_DIAG_SQLSTATE);
  static const char* kRecoverable[] = {"25P01", "25P02", "3B000", "3B001"};
  bool recoverable = false;
  for (const char* s : kRecoverable)
    if (st && strcasecmp(st, s) == 0) recoverable = true;
  if (recoverable) {
    PQclear(r);
    r = run("ROLLBACK");
    markLost();
    if (ok_status(r)) {
      PQclear(r);
      r = run(db_trans_begin_command(inst_, selector_ == 0).c_str());
      if (ok_status(r)) {
        PQclear(r);
        db_trans_note_begun(inst_, conn_);
        if (!again_after_recovery) return 0;
        r = run(sql);
        if (ok_status(r)) {
          PQclear(r);
          return 0;
        }
      }
    }
  }
  return fail(r, kStoreIoOnly);
}

// A savepoint protects earlier work. While the primary transaction holds none, rolling it back
// whole costs nothing, so the savepoint and its round trips can be left out.
bool DBCursor::mayGoUnguarded() {
  if (!inst_ || !conn_ || selector_ != 0 || conn_ != inst_->primary || (server_cursor_ && cursor_open_)) return false;
  if (!db_trans_primary_holds_nothing(inst_)) return false;
  db_pipeline_settle(inst_, conn_);  // a batch or warming answers on their way first
  // Asked a second time because settling may have changed the answer. The connection must also be
  // idle in a healthy transaction for the shortcut to hold.
  return db_trans_primary_holds_nothing(inst_) && PQpipelineStatus(conn_) == PQ_PIPELINE_OFF &&
         PQtransactionStatus(conn_) == PQTRANS_INTRANS;
}

// Tells the transaction that it now holds something to lose. A plain read declared as such does
// not count, which keeps later statements free of savepoints; a server cursor always counts,
// because a whole rollback could take it away.
void DBCursor::noteWork() {
  if (inst_ && conn_ && !(reads_only_ && !server_cursor_)) db_trans_note_work(inst_, conn_);
}

// Sets the guard for the step that follows. The result 0 may also mean that no savepoint was set,
// either because there is no transaction or because unguarded_ now stands for it. releaseSavepoint
// and rollbackToSavepoint look at that flag, so the three must be called in pairs.
int DBCursor::setSavepoint(const char*) {
  unguarded_ = false;
  if (!inTransaction() || savepoints_disabled_) return 0;
  if (mayGoUnguarded()) {
    unguarded_ = true;
    return 0;
  }
  return savepointCommand("SAVEPOINT sp_%s", true);
}

int DBCursor::releaseSavepoint(const char*) {
  if (!inTransaction() || savepoints_disabled_) return 0;
  if (unguarded_) {
    unguarded_ = false;
    return 0;
  }
  return savepointCommand("RELEASE SAVEPOINT sp_%s", false);
}

// With a savepoint set, only the work since then is taken back. Without one, a healthy transaction
// is left alone and a failed one is rolled back whole and begun again.
int DBCursor::rollbackToSavepoint(const char*) {
  if (!inTransaction()) return 0;
  const bool unguarded = unguarded_;
  unguarded_ = false;
  if (!savepoints_disabled_ && !unguarded) return savepointCommand("ROLLBACK TO SAVEPOINT  sp_%s", false);
  PGTransactionStatusType ts = PQtransactionStatus(conn_);
  if (ts != PQTRANS_INERROR && ts != PQTRANS_UNKNOWN) return 0;
  // An unknown state on a lost connection leaves nothing to roll back; no further command is sent
  // there.
  if (ts == PQTRANS_UNKNOWN && PQstatus(conn_) != CONNECTION_OK) return 0;
  return rollbackWhole();
}

// Rolls back and begins anew, so that the caller still finds an open transaction. markLost runs
// even when the ROLLBACK is refused, so that a user's commit cannot report success for work that
// is gone.
int DBCursor::rollbackWhole() {
  PGresult* r = run("ROLLBACK");
  markLost();
  if (!ok_status(r)) return fail(r, kStoreIoOnly);
  PQclear(r);
  r = run(db_trans_begin_command(inst_, selector_ == 0).c_str());
  if (!ok_status(r)) return fail(r, kStoreIoOnly);
  PQclear(r);
  db_trans_note_begun(inst_, conn_);
  return 0;
}

// Chooses type, length, format and buffer size of parameter i (counted from 0) from its declared
// client type. Format stays 1 (binary) except for the numeric case. A type with no case here gets
// oid 0, which leaves the choice to the server, and no buffer until a value is bound.
int DBCursor::declareParam(int i, const PgParamDef& def, const char* utf8sql, int64_t shape,
                           int64_t raster) {
  Oid type = 0;
  int len = 0;
  size_t cap = 0;
  int format = 1;
  switch (def.type) {
    case PG_CT_SMALLINT: type = kInt2, len = 2, cap = 16; break;
    case PG_CT_INTEGER: type = kInt4, len = 4, cap = 32; break;
    case PG_CT_FLOAT: {
      type = kFloat4, len = 4, cap = 64;
      std::string s(utf8sql);
      // Statements other than SELECT and DELETE may bind into a stream column declared with a size
      // or digits; such a float column takes its value as an eight-byte double instead of four
      // bytes.
      if (!starts_with_ci(s, "SELECT") && !starts_with_ci(s, "DELETE") && stream_ &&
          stream_->columns && i < stream_->column_count) {
        const DB_COLUMN_DEF& c = stream_->columns[i];
        if (c.type == PG_CT_FLOAT && (c.size != 0 || c.decimal_digits != 0)) type = kFloat8, len = 8;
      }
      break;
    }
    // One client type, three wire types: certain stream states bind a timestamp, a size of 1000
    // asks for numeric sent as text, and the rest are eight-byte doubles.
    case PG_CT_DOUBLE:
      cap = 64;
      if (stream_ && ((stream_->bound_values > 0 && stream_->query_kind == 8) ||
                      stream_->history_mode == 4))
        type = kTimestamp, len = 8;
      else if (def.size == 1000)
        type = kNumeric, len = 64, format = 0;
      else
        type = kFloat8, len = 8;
      break;
    // A character takes up to four bytes in UTF-8, so a size of 10 reserves 44 bytes. Longer
    // values are still possible, as paramSlot enlarges the buffer.
    case PG_CT_STRING:
    case PG_CT_NSTRING:
      type = kVarchar, len = def.size, cap = size_t(def.size > 0 ? def.size : 0) * 4 + 4;
      break;
    case PG_CT_BLOB: type = kBytea, len = def.size, cap = size_t(def.size > 0 ? def.size : 0) + 1; break;
    case PG_CT_DATE: type = kTimestamp, len = 8, cap = 64; break;
    case PG_CT_SHAPE:
      // The shape type is looked for in this order: the oid passed in, the one a described result
      // left in the stream, the layer's storage flags, and the instance's own geometry type when
      // there is no stream.
      len = def.size, cap = 16;
      if (shape > 0) {
        type = Oid(shape);
      } else if (stream_ && stream_->shape_type_oid > 0) {
        type = Oid(stream_->shape_type_oid);
      } else if (stream_) {
        int f = stream_->layer_storage_flags;
        if (f == 0 || f & PG_STORAGE_ST_GEOMETRY)
          type = Oid(inst_->oids.st_geometry);
        else if (f & PG_STORAGE_POSTGIS)
          type = Oid(inst_->oids.geometry);
      } else {
        type = Oid(inst_->oids.st_geometry);
      }
      break;
    case PG_CT_RASTER:
      // An explicit oid wins. Otherwise the stream's storage kind decides between the raster type
      // and an integer, and the choice is noted in the stream. The integer form takes four bytes,
      // the raster type the declared size.
      if (raster > 0) {
        type = Oid(raster);
      } else if (stream_) {
        stream_->raster_type_oid = stream_->raster_storage == 3 ? inst_->oids.st_raster : kInt4;
        type = stream_->raster_type_oid > 0 ? Oid(stream_->raster_type_oid) : kInt4;
      } else {
        type = kInt4;
      }
      len = type == kInt4 ? 4 : def.size;
      cap = type == kInt4 ? 32 : 16;
      break;
    case PG_CT_XML:
      // Size 0 binds an integer in place of the document itself; with a size the parameter is XML
      // text, its declared length capped at 60000.
      if (def.size == 0)
        type = kInt4, len = 4, cap = 32;
      else
        type = kXml, len = def.size > 60000 ? 60000 : def.size, cap = size_t(len) + 1;
      break;
    case PG_CT_INT64: type = kInt8, len = 8, cap = 64; break;
    default: break;
  }
  types_[i] = type;
  lengths_[i] = len;
  formats_[i] = format;
  caps_[i] = 0;
  values_[i] = nullptr;
  if (cap) {
    values_[i] = static_cast<char*>(std::calloc(1, cap));
    if (!values_[i]) return QO_OUT_OF_MEMORY;
    caps_[i] = int(cap);
  }
  return 0;
}

// Sends the steps in one round trip and reads their answers. False means that the steps did not
// run as a guarded unit and the caller has to go step by step. On true the results belong to the
// caller, and *released tells whether the savepoint is already gone.
bool DBCursor::runGuarded(const std::vector<GuardedStep>& steps, std::vector<PGresult*>* results,
                          bool* released, bool unguarded_too) {
  results->assign(steps.size(), nullptr);
  *released = false;
  GuardedSend g;
  return sendGuarded(steps, unguarded_too, &g) && readGuarded(g, results, released);
}

// Puts the steps on the wire without waiting. Once it has answered true the connection is in
// pipeline mode, even if the sending broke off, so readGuarded must follow.
bool DBCursor::sendGuarded(const std::vector<GuardedStep>& steps, bool unguarded_too, GuardedSend* g) {
  if (!conn_) return false;
  unguarded_ = false;
  bool guard = inTransaction() && !savepoints_disabled_;
  if (guard && mayGoUnguarded()) guard = false, unguarded_ = true;
  // Without a savepoint the steps go together only if the caller allows it or the transaction
  // holds nothing to lose; otherwise the step-by-step way takes over.
  if (!guard && !unguarded_too && !unguarded_) return false;
  db_pipeline_settle(inst_, conn_);
  if (PQpipelineStatus(conn_) != PQ_PIPELINE_OFF) return false;
  // A transaction already failed needs the step-by-step way's recovery.
  if (guard && PQtransactionStatus(conn_) != PQTRANS_INTRANS) return false;
  if (PQenterPipelineMode(conn_) != 1) return false;
  sendGuardedSteps(steps, guard, g);
  return true;
}

// Needs pipeline mode to be on already. It also serves a second group sent behind a first one;
// each group ends with its own Sync, so a failure in one does not make the server skip the next.
void DBCursor::sendGuardedSteps(const std::vector<GuardedStep>& steps, bool guard, GuardedSend* g) {
  char savepoint[160], release[160];
  std::snprintf(savepoint, sizeof savepoint, "SAVEPOINT sp_%s", stmt_name_);
  std::snprintf(release, sizeof release, "RELEASE SAVEPOINT sp_%s", stmt_name_);
  auto observe = [&](const char* text) {
    if (text && inst_ && inst_->exec_observer) inst_->exec_observer(inst_->exec_observer_ctx, conn_, text);
  };
  auto send_text = [&](const char* text) {
    return PQsendQueryParams(conn_, text, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
  };
  // Commands go out in order until one cannot be sent; only those sent are answered.
  // Without a savepoint the steps alone go, as answers 1..n.
  size_t sent = guard ? 0 : 1;
  bool sending = true;
  if (guard) {
    observe(savepoint);
    sending = send_text(savepoint);
    sent += sending;
  }
  for (const GuardedStep& step : steps) {
    if (!sending) break;
    observe(step.observed);
    sending = step.send(conn_) == 1;
    sent += sending;
  }
  if (guard && sending) {
    observe(release);
    sent += send_text(release);
  }
  g->guard = guard;
  g->steps = steps.size();
  g->sent = sent;
  // Two guarded steps need four commands sent, with SAVEPOINT and RELEASE; unguarded the count
  // starts at 1 and must reach 3. Anything less marks the group as broken.
  g->broken = PQpipelineSync(conn_) != 1 || sent < steps.size() + (guard ? 2 : 1);
}

// Reads one group's answers in the order they were sent: the savepoint as number 0, steps 1 to n,
// then the release. leave_pipeline must be false while a later group is still unread.
bool DBCursor::readGuarded(const GuardedSend& g, std::vector<PGresult*>* results, bool* released,
                           bool leave_pipeline) {
  results->assign(g.steps, nullptr);
  *released = false;
  const bool guard = g.guard;
  const size_t sent = g.sent;
  const size_t nsteps = g.steps;
  bool broken = g.broken;
  PGresult* savepoint_answer = nullptr;
  if (!guard) *released = true;
  for (size_t k = guard ? 0 : 1; k < sent; ++k) {
    // A command's results end with a null from PQgetResult. That null has to be read too, or the
    // next command's answer would not be reached.
    PGresult* res = PQgetResult(conn_);
    if (!res) {
      broken = true;
      break;
    }
    while (PGresult* extra = PQgetResult(conn_)) PQclear(extra);
    if (k == 0)
      savepoint_answer = res;
    else if (k <= nsteps)
      (*results)[k - 1] = res;
    else
      *released = ok_status(res), PQclear(res);
  }
  if (!broken) {
    // The Sync has an answer of its own. It is read here so that the connection can leave pipeline
    // mode or go on with the next group.
    PGresult* sync = PQgetResult(conn_);
    if (!sync || PQresultStatus(sync) != PGRES_PIPELINE_SYNC) broken = true;
    if (sync) PQclear(sync);
  }
  if (leave_pipeline) PQexitPipelineMode(conn_);
  // An unguarded group always counts as run. Steps whose answers never came have null results, and
  // ok_status treats those as failures.
  if (!guard) return true;
  const bool savepoint_set = ok_status(savepoint_answer);
  PQclear(savepoint_answer);
  if (savepoint_set) return true;
  // Nothing after a refused savepoint ran: its answers are only "aborted".
  for (PGresult*& r : *results) {
    if (r) PQclear(r);
    r = nullptr;
  }
  return false;
}

int DBCursor::prepare(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* sql) {
  return prepareParams(inst, stream, sql, 0, nullptr, 0, 0);
}

// ---- the face ----------------------------------------------------------------------
// Its texts are views: the back-end's prepares read a terminated text, so each takes a
// copy (the back-end's own callers go to those prepares directly).

int DBCursor::prepare(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql, CursorRole role) {
  return prepareWithParams(inst, stream, sql, std::span<const CursorParam>(), role);
}

// The autocommit flag, the face rules and the marker list are set after the inner prepare, because
// that prepare resets the cursor and would wipe them. The selector is set before it, as it decides
// on the connection.
int DBCursor::prepareWithParams(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql,
                                std::span<const CursorParam> params, CursorRole role) {
  const int which = connectionOf(role);
  if (which < 0) return QO_INVALID_PARAM_VALUE;
  if (params.size() > size_t(INT16_MAX)) return QO_INVALID_PARAM_VALUE;
  selector_ = which;
  const std::u16string text(sql);
  int rc = prepareWithParams(inst, stream, text.c_str(), int(params.size()), params.empty() ? nullptr : params.data());
  if (rc != 0) return rc;
  commit_each_ = role == CursorRole::kAutocommit;
  face_rules_ = true;
  set_.assign(size_t(nparams_), 0);
  return 0;
}

// A call answers with one row: the return value first, if there is one, then the non-input
// parameters in order. With a return value and the directions in, out, in-out, the columns become
// 0, 2 and 3, where 0 marks a parameter without output.
int DBCursor::prepareCall(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql,
                          std::span<const CursorParam> params, bool returns_value, CursorRole role) {
  int rc = prepareWithParams(inst, stream, sql, params, role);
  if (rc != 0) return rc;
  call_returns_ = returns_value;
  call_columns_.assign(params.size(), 0);
  int16_t column = returns_value ? 2 : 1;
  for (size_t i = 0; i < params.size(); ++i)
    if (params[i].direction != vyr::common::ParamDirection::kInput) call_columns_[i] = column++;
  return 0;
}

int DBCursor::executeImmediate(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql) {
  const std::u16string text(sql);
  return executeImmediate(inst, stream, text.c_str());
}

// Binding a NULL counts as setting a marker; one never bound is refused here instead of being sent
// as NULL. The message counts from 1, as the setters do.
int DBCursor::everyMarkerSet() {
  for (size_t i = 0; i < set_.size(); ++i) {
    if (set_[i]) continue;
    const std::string what = "marker " + std::to_string(i + 1) + " is not set";
    last_error_ = db_pg_error_make(QO_INVALID_PARAM_VALUE, what.c_str());
    return QO_INVALID_PARAM_VALUE;
  }
  return 0;
}

// Commits after a statement that succeeded or found no rows. An open server cursor postpones the
// commit, and a failed statement is not committed. A failing commit replaces the statement's
// answer.
int DBCursor::committedEach(int rc) {
  if ((rc != 0 && rc != QO_NO_MORE_ROWS) || !inst_ || cursor_open_) return rc;
  const int done = db_trans_commit_secondary(inst_);
  return done ? done : rc;
}

// When each statement commits by itself there is nothing left to end, and the call succeeds
// without touching the database. Otherwise the connection the cursor runs on decides which
// transaction is committed.
int DBCursor::commit() {
  if (!inst_) return QO_OPERATION_NOT_AVAILABLE;
  if (commit_each_) return 0;
  return selector_ == 1 ? db_trans_commit_secondary(inst_) : db_trans_commit(inst_);
}

int DBCursor::rollback() {
  if (!inst_) return QO_OPERATION_NOT_AVAILABLE;
  if (commit_each_) return 0;
  return selector_ == 1 ? db_trans_rollback_secondary(inst_) : db_trans_rollback(inst_);
}

// The answer refers to one member that each call fills anew, so a caller that wants to keep an
// error has to copy it.
const vyr::common::CursorError& DBCursor::lastError() const {
  face_error_.clear();
  face_error_.code = last_error_.code;
  std::memcpy(face_error_.sqlstate, last_error_.sqlstate, sizeof face_error_.sqlstate - 1);
  face_error_.native = last_error_.native;
  face_error_.message = vyr::core::widen(last_error_.message);
  return face_error_;
}

// Parameter positions count from 1. An input parameter has column 0 and is refused, so no one
// reads a value that the call did not return.
int DBCursor::outputColumn(int pos) const {
  if (pos < 1 || size_t(pos) > call_columns_.size()) return QO_INVALID_PARAM_VALUE;
  const int column = call_columns_[size_t(pos) - 1];
  return column > 0 ? column : QO_INVALID_PARAM_VALUE;
}

int DBCursor::getReturnValue(int32_t* v) {
  if (!call_returns_) return QO_OPERATION_NOT_AVAILABLE;
  int ind = 0;
  return getInt(1, &ind, v);
}

int DBCursor::getParamInt64(int pos, int* ind, int64_t* v) {
  const int column = outputColumn(pos);
  return column < 0 ? column : getInt64(column, ind, v);
}

int DBCursor::getParamWString(int pos, int* ind, VYRWCHAR* buf, size_t cap) {
  const int column = outputColumn(pos);
  return column < 0 ? column : getWString(column, ind, buf, cap);
}

int DBCursor::prepareWithParams(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* sql,
                                int count, const PgParamDef* defs, int64_t shape, int64_t raster) {
  // Without parameters the text goes on untouched, so a question mark in it is not taken for a
  // marker.
  if (count < 1) return prepareParams(inst, stream, sql, 0, nullptr, shape, raster);
  // Value n goes to every "$n", wherever it stands; "?" markers count in order.
  VYRWCHAR* numbered = nullptr;
  int32_t highest = 0;
  int rc = db_sql_number_parameters(sql, &numbered, &highest);
  if (rc != 0) return rc;
  // A text that mentions $3 with only two definitions cannot be bound. The reverse is allowed:
  // `highest` becomes the parameter count, so definitions beyond it are not used.
  if (highest > count) {
    std::free(numbered);
    return QO_INVALID_PARAM_VALUE;
  }
  rc = prepareParams(inst, stream, numbered, highest, defs, shape, raster);
  std::free(numbered);
  return rc;
}

// The common end of the prepares: resets the cursor, chooses the connection, declares the
// parameters, builds the final text and parses it, at once or at the first execution. On failure
// the buffers made so far stay with the cursor and are freed by close.
int DBCursor::prepareParams(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* sql,
                            int count, const PgParamDef* defs, int64_t shape, int64_t raster) {
  if (!inst || !sql || (count > 0 && !defs)) return QO_INVALID_POINTER;
  // These settings are made before a prepare and must reach it, but reset would clear them; they
  // are read here and put back below.
  int keep_selector = selector_, keep_sp = savepoints_disabled_, keep_print = print_errors_;
  const bool keep_commit = commit_with_execute_, keep_reads = reads_only_, keep_declare = declare_at_execute_;
  declare_at_execute_ = false;
  reset();
  selector_ = keep_selector;
  savepoints_disabled_ = keep_sp;
  print_errors_ = keep_print;
  commit_with_execute_ = keep_commit;
  reads_only_ = keep_reads;
  inst_ = inst;
  stream_ = stream;
  conn_ = selector_ == 1 ? inst->secondary : inst->primary;
  if (!conn_) return QO_DB_CONNECTION_LOST;

  const std::string text = vyr::core::narrow(sql);
  int rc = 0;
  nameStatement();

  if (count > 0) {
    lengths_ = static_cast<int*>(std::calloc(size_t(count), sizeof(int)));
    caps_ = static_cast<int*>(std::calloc(size_t(count), sizeof(int)));
    values_ = static_cast<char**>(std::calloc(size_t(count), sizeof(char*)));
    formats_ = static_cast<int*>(std::calloc(size_t(count), sizeof(int)));
    types_ = static_cast<Oid*>(std::calloc(size_t(count), sizeof(Oid)));
    if (!lengths_ || !caps_ || !values_ || !formats_ || !types_) return QO_OUT_OF_MEMORY;
    nparams_ = count;
    for (int i = 0; i < count; ++i)
      if ((rc = declareParam(i, defs[i], text.c_str(), shape, raster)) != 0) return rc;
  }

  std::string prefix;
  // Only a SELECT can be read through a server cursor. The cursor is declared WITH HOLD, so its
  // rows stay readable after the transaction commits, and BINARY, to match the way cells are
  // decoded.
  if (server_cursor_ && starts_with_ci(text, "SELECT")) {
    std::snprintf(cursor_name_, sizeof cursor_name_, "vyrcur_%u_%u", unsigned(g_name_counter.load()),
                  unsigned(inst->vyr_id));
    prefix = std::string("DECLARE ") + cursor_name_ + " BINARY CURSOR WITH HOLD FOR  ";
  } else {
    // Withdrawn for this statement, so that the execution does not send a FETCH for a cursor that
    // was never declared.
    server_cursor_ = 0;
  }
  std::string full = prefix + text;
  sql_cap_ = full.size() + 1;
  sql_ = static_cast<char*>(std::malloc(sql_cap_));
  if (!sql_) return QO_OUT_OF_MEMORY;
  std::memcpy(sql_, full.c_str(), sql_cap_);
  described_ = 0;
  state_ = 0;
  // A pending prepare saves a round trip, as the parse goes along with the first execution. Until
  // then state_ lacks the value 2, which tells close that the server holds no statement of this
  // name.
  prepare_pending_ = prefix.empty() ? prepare_at_execute_ : keep_declare;
  // The length of the DECLARE part, 0 when there is none; prepareKept and executeEx cut the bare
  // SELECT out of sql_ with it.
  select_at_ = prefix.size();
  if (prepare_pending_) return 0;
  return prepareOnServer(text, prefix);
}

// Tries the one-round-trip form first and falls back to single commands when that cannot run.
// Either way the savepoint is released or taken back before the result columns are read.
int DBCursor::prepareOnServer(const std::string& text, const std::string& prefix) {
  int rc = 0;
  // Under the savepoint in one round trip: a cursor's bare SELECT is parsed as the
  // unnamed statement only to be described (the DECLARE has no result columns; the
  // next unnamed statement replaces it, so nothing is deallocated), then the statement
  // itself.
  std::vector<GuardedStep> steps;
  if (!prefix.empty()) {
    steps.push_back({[&](PGconn* c) { return PQsendPrepare(c, "", text.c_str(), nparams_, types_); }});
    steps.push_back({[](PGconn* c) { return PQsendDescribePrepared(c, ""); }});
    steps.push_back({[&](PGconn* c) { return PQsendPrepare(c, stmt_name_, sql_, nparams_, types_); }});
  } else {
    steps.push_back({[&](PGconn* c) { return PQsendPrepare(c, stmt_name_, sql_, nparams_, types_); }});
    steps.push_back({[&](PGconn* c) { return PQsendDescribePrepared(c, stmt_name_); }});
  }
  const size_t describe_step = 1;  // in both forms, after the first prepare
  std::vector<PGresult*> got;
  bool released = false;
  // Parses and describes change nothing: outside a transaction or without savepoints
  // they go as one round trip too.
  if (runGuarded(steps, &got, &released, true)) {
    rc = 0;
    for (size_t k = 0; k < got.size(); ++k) {
      // Only the first failure is reported. After it the server skips the remaining steps, so
      // their answers carry no cause of their own.
      if (rc == 0 && !ok_status(got[k])) {
        rc = fail(got[k], k == describe_step ? kStoreAll : kStoreSyntax);
        got[k] = nullptr;
      }
    }
    if (rc != 0) {
      for (PGresult* r : got) PQclear(r);
      // An error of the rollback takes precedence over the statement's own, since it tells the
      // caller that the transaction itself is in trouble.
      int rb = rollbackToSavepoint();
      return rb ? rb : rc;
    }
    clearResult();
    res_ = got[describe_step];
    got[describe_step] = nullptr;
    for (PGresult* r : got) PQclear(r);
    if (!released && (rc = releaseSavepoint()) != 0) return rc;
    // state_ is a set of bits: 2 means the server has the prepared statement, 4 means it has been
    // executed with the current values.
    state_ |= 2;
    return describeResult();
  }

  if ((rc = setSavepoint()) != 0) return rc;
  if (!prefix.empty()) {
    // Describe the bare SELECT first: the DECLARE itself has no result columns.
    db_pipeline_settle(inst_, conn_);
    res_ = PQprepare(conn_, stmt_name_, text.c_str(), nparams_, types_);
    if (!ok_status(res_)) {
      int code = fail(res_, kStoreSyntax);
      int rb = rollbackToSavepoint();
      return rb ? rb : code;
    }
    if ((rc = describe()) != 0) return rc;
    char dealloc[96];
    std::snprintf(dealloc, sizeof dealloc, "DEALLOCATE %s", stmt_name_);
    PGresult* r = run(dealloc);
    bool ok = ok_status(r);
    PQclear(r);
    if (!ok) {
      log_print(inst_, 1, "Error Deallocating statement\n");
      size_t n = std::strlen(stmt_name_);
      // The old name may still be taken on the server, so an underscore makes it a new one,
      // provided it fits in the buffer.
      if (n + 1 < sizeof stmt_name_) stmt_name_[n] = '_', stmt_name_[n + 1] = 0;
    }
  }

  clearResult();
  db_pipeline_settle(inst_, conn_);
  res_ = PQprepare(conn_, stmt_name_, sql_, nparams_, types_);
  if (!ok_status(res_)) {
    int code = fail(res_, kStoreSyntax);
    int rb = rollbackToSavepoint();
    return rb ? rb : code;
  }
  if ((rc = releaseSavepoint()) != 0) return rc;
  state_ |= 2;
  return describe();
}

// The kept statement's parse and description, as prepareParams would have sent them.
int DBCursor::prepareKept() {
  // With a prefix length of 0 the whole text is the statement. Otherwise sql_ is split again into
  // the DECLARE part and the SELECT.
  if (select_at_ == 0) return prepareOnServer(sql_, "");
  const std::string all(sql_);
  return prepareOnServer(all.substr(select_at_), all.substr(0, select_at_));
}

// Cheap to call repeatedly: a statement already described returns at once. A pending one is
// prepared first, which describes it along the way.
int DBCursor::describe() {
  if (prepare_pending_) {
    prepare_pending_ = false;
    return prepareKept();
  }
  if (described_) return 0;
  clearResult();
  db_pipeline_settle(inst_, conn_);
  res_ = PQdescribePrepared(conn_, stmt_name_);
  return describeResult();
}

// The columns of the statement description in res_.
int DBCursor::describeResult() {
  if (PQresultStatus(res_) != PGRES_COMMAND_OK) return fail(res_, kStoreAll);
  int n = PQnfields(res_);
  // No columns is a success as well: an INSERT or a DECLARE has none. described_ is set so that
  // the question is not asked again.
  if (n == 0) {
    no_result_columns_ = 1;
    described_ = 1;
    return 0;
  }
  std::free(cols_);
  std::free(col_sizes_);
  std::free(col_oids_);
  std::free(read_offsets_);
  cols_ = static_cast<DB_COLUMN_DEF*>(std::calloc(size_t(n), sizeof(DB_COLUMN_DEF)));
  col_sizes_ = static_cast<int32_t*>(std::calloc(size_t(n), sizeof(int32_t)));
  col_oids_ = static_cast<int64_t*>(std::calloc(size_t(n), sizeof(int64_t)));
  read_offsets_ = static_cast<int32_t*>(std::calloc(size_t(n), sizeof(int32_t)));
  if (!cols_ || !col_sizes_ || !col_oids_ || !read_offsets_) return QO_OUT_OF_MEMORY;
  ncols_ = int16_t(n);
  for (int i = 0; i < n; ++i) {
    DB_COLUMN_DEF& d = cols_[i];
    const char* name = PQfname(res_, i);
    if (!name) return QO_DB_IO_ERROR;
    wcopy_utf8(d.name, DB_COLUMN_NAME_LEN, name);
    Oid t = PQftype(res_, i);
    if (t == Oid(-1)) return QO_DB_IO_ERROR;
    int s = PQfsize(res_, i), m = PQfmod(res_, i);
    col_sizes_[i] = s;
    col_oids_[i] = t;
    d.decimal_digits = 0;
    switch (t) {
      case kBool:
      case kInt2: d.type = PG_CT_SMALLINT, d.size = m == -1 ? 5 : m; break;
      case kInt4:
      case kOid: d.type = PG_CT_INTEGER, d.size = m == -1 ? 10 : m; break;
      case kInt8:
        // A client that does not take 64-bit integers gets such a column as a double, where whole
        // numbers are exact up to 2 to the 53rd.
        d.type = inst_->cfg_int64types ? PG_CT_INT64 : PG_CT_DOUBLE;
        d.size = m == -1 ? 19 : m;
        break;
      case kFloat4: d.type = PG_CT_FLOAT, d.size = m == -1 ? 0 : m; break;
      case kFloat8: d.type = PG_CT_DOUBLE, d.size = m == -1 ? 0 : m; break;
      case kNumeric: {
        int prec = 16, digits = 3;
        // The modifier holds the precision in its upper 16 bits and the digits in its lower ones,
        // plus 4. For numeric(10,2) it is 655366, giving 10 and 2 and so a double; numeric(5,1)
        // becomes a float. Without a modifier 16 and 3 are assumed.
        if (m >= 0) prec = ((m - 4) >> 16) & 0xFFFF, digits = (m - 4) & 0xFFFF;
        d.type = prec < 7 ? PG_CT_FLOAT : PG_CT_DOUBLE;
        d.size = prec;
        d.decimal_digits = int16_t(digits);
        break;
      }
      case kChar:
      case kName:
      case kBpchar:
      // The modifier of a sized character type includes 4 bytes of header: varchar(50) arrives as
      // 54 and gives 50. Without a limit the size is 255.
      case kVarchar: d.type = PG_CT_STRING, d.size = s >= 0 ? s : (m >= 0 ? m - 4 : 255); break;
      case kText: d.type = PG_CT_CLOB, d.size = s >= 0 ? s : (m >= 0 ? m - 4 : 60000); break;
      case kBytea: d.type = PG_CT_BLOB, d.size = s >= 0 ? s : (m >= 0 ? m : 60000); break;
      case kXml: d.type = PG_CT_XML, d.size = s >= 0 ? s : (m >= 0 ? m : 2147483647); break;
      case kDate:
      case kTime:
      case kTimestamp:
      case kTimestamptz:
      case kInterval:
      case kTimetz: d.type = PG_CT_DATE, d.size = 8; break;
      default:
        // These types have no fixed oid. The stream is told which one was found, so that
        // parameters declared later on that stream can use the same type.
        if (shape_oid(inst_, t)) {
          d.type = PG_CT_SHAPE, d.size = 0;
          if (stream_) stream_->shape_type_oid = t;
          has_shape_ = 1;
        } else if (inst_->oids.st_raster > 0 && Oid(inst_->oids.st_raster) == t) {
          d.type = PG_CT_RASTER, d.size = 0;
          if (stream_) stream_->raster_type_oid = t;
          has_raster_ = 1;
        } else {
          d.type = PG_CT_OTHER, d.size = s >= 0 ? s : (m >= 0 ? m : 60000);
        }
    }
  }
  described_ = 1;
  return 0;
}

// Sends whatever is needed in one round trip where possible: a pending parse, the execution, and
// either a cursor's first rows or a commit with the next BEGIN. If that cannot be done the same
// steps run singly. The answer is 0, a code for no rows, or the first error.
int DBCursor::executeEx(int32_t* rows_affected) {
  if (rows_affected) *rows_affected = 0;
  if (!conn_ || !((state_ & 2) || prepare_pending_)) return QO_OPERATION_NOT_AVAILABLE;
  // Already executed: without a newly opened parameter row the earlier answer is given again and
  // nothing is sent. Binding a value clears the executed bit, so a rebound statement does run.
  if (state_ & 4) {
    if (rows_affected) *rows_affected = rows_affected_;
    if (rows_in_result_ == 0 && !no_result_columns_) return QO_NO_MORE_ROWS;
    if (param_row_ < 0) return 0;
  }
  param_row_ = -1;
  int rc = 0;
  // Rows fetched ahead belong to the previous execution and must not be handed out as rows of this
  // one.
  dropFetchAhead();
  // The same cursor name declared again: a CLOSE kept for the transaction's end goes now.
  if (server_cursor_ && !cursor_open_ && inst_) db_closes_send_before_declare(inst_, conn_, cursor_name_);
  const auto started = std::chrono::steady_clock::now();
  char fetch_sql[192];
  std::snprintf(fetch_sql, sizeof fetch_sql, "FETCH FORWARD %d from %s", fetch_rows_ > 0 ? fetch_rows_ : 100,
                cursor_name_);
  // The execution and a cursor's first batch under the savepoint in one round trip.
  std::vector<GuardedStep> steps;
  bool guarded = false, released = false;
  std::vector<PGresult*> got;
  const bool parse_too = prepare_pending_;
  // A kept cursor: its SELECT parsed as the unnamed statement to be described, then the
  // DECLARE's own parse, as prepareOnServer sends them.
  const std::string bare_select = parse_too && select_at_ > 0 ? std::string(sql_ + select_at_) : std::string();
  // The number of leading answers that belong to the parse: two for a plain statement (parse,
  // describe), three for a cursor, whose SELECT is parsed and described before the DECLARE is
  // parsed. The answer at index 1 is the description in both forms.
  const size_t parse_steps = parse_too ? (select_at_ > 0 ? 3 : 2) : 0;
  if (parse_too && select_at_ > 0) {
    steps.push_back({[&](PGconn* c) { return PQsendPrepare(c, "", bare_select.c_str(), nparams_, types_); }});
    steps.push_back({[](PGconn* c) { return PQsendDescribePrepared(c, ""); }});
    steps.push_back({[&](PGconn* c) { return PQsendPrepare(c, stmt_name_, sql_, nparams_, types_); }});
  } else if (parse_too) {
    // The kept statement's parse and description go first, in the same round trip.
    steps.push_back({[&](PGconn* c) { return PQsendPrepare(c, stmt_name_, sql_, nparams_, types_); }});
    steps.push_back({[&](PGconn* c) { return PQsendDescribePrepared(c, stmt_name_); }});
  }
  // A cursor still open from an earlier execution has to be closed before its name can be declared
  // again. That case skips the combined form and is handled in the single steps below.
  if (!(server_cursor_ && cursor_open_)) {
    steps.push_back({[&](PGconn* c) {
                       return PQsendQueryPrepared(c, stmt_name_, nparams_, values_, lengths_, formats_,
                                                  result_format_);
                     },
                     sql_});
    // The cursor is BINARY; a fetch through the extended protocol takes its format from
    // the request, so binary is asked for.
    if (server_cursor_)
      steps.push_back({[&](PGconn* c) { return PQsendQueryParams(c, fetch_sql, 0, nullptr, nullptr, nullptr, nullptr, 1); },
                       fetch_sql});
    // A read that ends the bookkeeping transaction: its COMMIT and the next BEGIN follow
    // the execution in its round trip. After a failed execution the pipeline skips them,
    // and the caller's commit ends the failed transaction as before.
    committed_with_execute_ = false;
    if (inst_ && inst_->end_ahead[selector_ == 1 ? 1 : 0]) db_fetch_ahead_settle(inst_, conn_);  // its status first
    // The commit may ride along only on the secondary connection, without savepoints, outside a
    // server cursor and in a healthy transaction. Then the execution is all that separates the
    // transaction from its end.
    const bool commit_too = commit_with_execute_ && !server_cursor_ && selector_ == 1 && savepoints_disabled_ &&
                            inst_ && inst_->in_trans_secondary == 1 && PQtransactionStatus(conn_) == PQTRANS_INTRANS;
    std::string begin_command;
    std::vector<AlsoRead> alsos;
    // Taken out of the member, so these extra reads belong to this execution alone, whether or not
    // they can be sent.
    alsos.swap(also_);
    const bool also = commit_too && !alsos.empty();
    std::vector<std::vector<const char*>> also_params(alsos.size());
    // The pointers lead into the strings of `alsos`, which therefore stays unchanged until
    // everything has been sent.
    for (size_t i = 0; i < alsos.size(); ++i)
      for (const std::string& v : alsos[i].values) also_params[i].push_back(v.c_str());
    if (commit_too) {
      begin_command = db_trans_begin_command(inst_, false);
      steps.push_back(
          {[](PGconn* c) { return PQsendQueryParams(c, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0); }, "COMMIT"});
      steps.push_back({[&](PGconn* c) {
                         return PQsendQueryParams(c, begin_command.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
                       },
                       begin_command.c_str()});
    }
    for (size_t i = 0; also && i < alsos.size(); ++i)
      steps.push_back({[&, i](PGconn* c) {
                         const std::vector<const char*>& p = also_params[i];
                         return PQsendQueryParams(c, alsos[i].sql.c_str(), int(p.size()), nullptr,
                                                  p.empty() ? nullptr : p.data(), nullptr, nullptr, alsos[i].format);
                       },
                       alsos[i].sql.c_str()});
    clearResult();
    // Parses and describes change nothing: with them, a statement without a savepoint
    // goes in the same round trip too.
    GuardedSend sent;
    guarded = sendGuarded(steps, parse_too || commit_too, &sent);
    if (guarded) {
      // Has to happen between sending and reading: the later batch joins the pipeline that the
      // execution opened, and readGuarded leaves the pipeline open when ahead_sent_ says nothing
      // about it being finished on the reader's side.
      if (server_cursor_ && fetch_rows_ == 1 && !sent.broken) fetchAheadWithExecution();
      guarded = readGuarded(sent, &got, &released);
      // A failure is taken back on the transaction's real state: the later batch's
      // answers (refused in the failed transaction) are read first.
      if (ahead_sent_)
        for (PGresult* r : got)
          if (!ok_status(r)) {
            settleFetchAhead();
            break;
          }
    }
    if (guarded) noteWork();
    std::vector<PGresult*> also_got;
    if (guarded && also) {
      // The answers are taken off from the back. With two extra reads the list is execution,
      // COMMIT, BEGIN, read, read: first the reads are cut off, then BEGIN and COMMIT, and the
      // execution is left.
      also_got.assign(got.end() - std::ptrdiff_t(alsos.size()), got.end());
      got.resize(got.size() - alsos.size());
    }
    if (guarded && commit_too) {
      PGresult* begun = got.back();
      got.pop_back();
      PGresult* committed = got.back();
      got.pop_back();
      // The command tag is checked too, because a COMMIT in a failed transaction succeeds with the
      // tag ROLLBACK. The secondary's transaction counts as open only if the BEGIN after it worked
      // as well.
      if (ok_status(committed) && std::strcmp(PQcmdStatus(committed), "COMMIT") == 0) {
        inst_->in_trans_secondary = ok_status(begun) ? 1 : 0;
        committed_with_execute_ = inst_->in_trans_secondary == 1;
        if (committed_with_execute_) db_trans_note_begun(inst_, conn_);
      }
      PQclear(committed);
      PQclear(begun);
    }
    if (!also_got.empty()) {
      // The reads went in the new transaction: it ends as a transaction that had a read.
      if (committed_with_execute_) db_trans_note_sent(inst_, conn_);
      for (size_t i = 0; i < also_got.size(); ++i) {
        if (PQresultStatus(also_got[i]) == PGRES_TUPLES_OK && committed_with_execute_ && alsos[i].take)
          alsos[i].take(inst_, also_got[i]);
        PQclear(also_got[i]);
      }
      // An extra read that failed has spoilt the new, still empty transaction. It is replaced by a
      // fresh one, so the caller does not inherit a failure that is not its own.
      if (committed_with_execute_ && PQtransactionStatus(conn_) == PQTRANS_INERROR) {
        const std::string again = "ROLLBACK; " + begin_command;
        PGresult* r = PQexec(conn_, again.c_str());
        const bool begun = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (begun) db_trans_note_begun(inst_, conn_);
        else inst_->in_trans_secondary = 0, committed_with_execute_ = false;
      }
    }
  }
  also_.clear();
  if (parse_too) {
    prepare_pending_ = false;
    if (!guarded) {
      if ((rc = prepareKept()) != 0) return rc;
    } else {
      for (size_t k = 0; k < parse_steps; ++k) {
        if (rc == 0 && !ok_status(got[k])) {
          // A failing description is stored in every case, a failing parse only for the codes the
          // syntax policy lists.
          rc = fail(got[k], k == 1 ? kStoreAll : kStoreSyntax);
          got[k] = nullptr;
        }
      }
      if (rc == 0) {
        state_ |= 2;
        clearResult();
        res_ = got[1];
        got[1] = nullptr;
        rc = describeResult();
        clearResult();
      }
      if (rc != 0) {
        for (PGresult* r : got) PQclear(r);
        int rb = rollbackToSavepoint();
        return rb ? rb : rc;
      }
      PQclear(got[0]);
      if (parse_steps > 2) PQclear(got[2]);
      // With the parse answers removed, got[0] is the execution again, as it is for a statement
      // prepared earlier.
      got.erase(got.begin(), got.begin() + std::ptrdiff_t(parse_steps));
    }
  }
  if (guarded) {
    if (!ok_status(got[0])) {
      int code = fail(got[0], kStoreAll);
      if (got.size() > 1) PQclear(got[1]);
      int rb = rollbackToSavepoint();
      return rb ? rb : code;
    }
    if (server_cursor_) {
      cursor_open_ = 1;
      // Remembers which transaction declared the cursor; closeServerCursor may postpone the CLOSE
      // only while that same transaction is still open.
      declared_in_ = inst_ ? inst_->trans_serial[selector_ == 1 ? 1 : 0] : -1;
      PQclear(got[0]);
      if (!ok_status(got[1])) {
        int code = fail(got[1], kStoreSyntax);
        int rb = rollbackToSavepoint();
        cursor_open_ = 0;  // declared under the savepoint, gone with it
        return rb ? rb : code;
      }
    }
    // The last answer holds the rows: the first FETCH for a server cursor, otherwise the execution
    // itself.
    res_ = got.back();
    if (!released && (rc = releaseSavepoint()) != 0) return rc;
  } else {
    // The step-by-step way. It is also taken when the savepoint of the combined form was refused,
    // because setSavepoint can recover a transaction that was lost.
    if ((rc = setSavepoint()) != 0) return rc;
    if (server_cursor_ && cursor_open_) closeServerCursor(true);  // declared again below
    clearResult();
    noteWork();
    if (inst_ && inst_->exec_observer) inst_->exec_observer(inst_->exec_observer_ctx, conn_, sql_);
    db_pipeline_settle(inst_, conn_);
    res_ = PQexecPrepared(conn_, stmt_name_, nparams_, values_, lengths_, formats_, result_format_);
    if (!ok_status(res_)) {
      int code = fail(res_, kStoreAll);
      int rb = rollbackToSavepoint();
      return rb ? rb : code;
    }
    if (server_cursor_) {
      cursor_open_ = 1;
      declared_in_ = inst_ ? inst_->trans_serial[selector_ == 1 ? 1 : 0] : -1;
      if ((rc = describe()) != 0) return rc;
      clearResult();
      res_ = run(fetch_sql);
      if (!ok_status(res_)) {
        int code = fail(res_, kStoreSyntax);
        int rb = rollbackToSavepoint();
        cursor_open_ = 0;  // declared under the savepoint (or in the failed transaction)
        return rb ? rb : code;
      }
    }
    if ((rc = releaseSavepoint()) != 0) return rc;
  }
  bool query = PQresultStatus(res_) == PGRES_TUPLES_OK;
  if (query) {
    no_result_columns_ = 0;
    rows_in_result_ = total_rows_ = PQntuples(res_);
    // Fewer rows than asked for means the cursor is at its end: with 100 asked and 37 received,
    // fetch closes the cursor after those 37 without another round trip.
    batch_short_ = server_cursor_ && rows_in_result_ < (fetch_rows_ > 0 ? fetch_rows_ : 100);
  } else {
    rows_in_result_ = 0;
  }
  ++execute_count_;
  rows_affected_ = std::atoi(PQcmdTuples(res_));
  // The trace counts the statement (level 1) and records it (level 2); a failure to
  // record it is reported after the statement itself has succeeded.
  if (inst_ && inst_->trace_level > 0) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if ((rc = db_sql_trace_statement(inst_, sql_, query ? int32_t(rows_in_result_) : rows_affected_, seconds)) != 0)
      return rc;
  }
  // An empty result counts as executed, so a repeated call answers the same again. Its server
  // cursor is closed at once, as nothing will be fetched from it.
  if (query && rows_in_result_ == 0) {
    state_ |= 4;
    if (server_cursor_) closeServerCursor();
    return QO_NO_MORE_ROWS;
  }
  if (rows_affected) *rows_affected = rows_affected_;
  if (!query) no_result_columns_ = 1;
  // The result of a statement without columns is not needed any longer; its row count was copied
  // into rows_affected_ above.
  if (no_result_columns_) clearResult();
  state_ |= 4;
  current_row_ = 0;
  if (read_offsets_) std::memset(read_offsets_, 0, sizeof(int32_t) * size_t(ncols_));
  // Asks for the next batch while the caller works through this one. fetchAhead itself refuses
  // when the batch just read was not full.
  if (query && server_cursor_) fetchAhead(fetch_rows_ > 0 ? fetch_rows_ : 100);
  return 0;
}

// Sends one execution without waiting for its answer. False means nothing was sent and the caller
// should execute as usual. Each execution has its own savepoint, so a refused row can be taken
// back without the rows before it.
bool DBCursor::sendExecuteAhead() {
  noteWork();
  if (server_cursor_ || !conn_ || !(state_ & 2) || !inst_ || conn_ != inst_->primary) return false;
  if (!inTransaction() || savepoints_disabled_ || inst_->trace_level > 0) return false;
  if (queued_rows_ > 0 || batchesInFlight() > 0) return false;
  AheadExec e;
  try {
    e.lengths.reserve(size_t(nparams_));
    keepParamRow(&e.bytes, &e.lengths);
    // The queue entry is made before anything goes out, so running out of memory cannot leave a
    // sent execution without a record of it.
    exec_ahead_.emplace_back();
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The first execution opens the pipeline, later ones join it. It stays open until
  // collectExecuteAhead or dropExecuteAhead has read the last answer.
  if (exec_ahead_.size() == 1) {
    db_pipeline_settle(inst_, conn_);
    if (PQpipelineStatus(conn_) != PQ_PIPELINE_OFF || PQtransactionStatus(conn_) != PQTRANS_INTRANS ||
        PQenterPipelineMode(conn_) != 1) {
      exec_ahead_.pop_back();
      return false;
    }
  }
  // The row's values were copied into the entry, so the caller may bind the next row straight
  // away.
  param_row_ = -1;
  clearResult();
  exec_ahead_.back() = std::move(e);
  sendAheadExec(exec_ahead_.back());
  return true;
}

// Rebuilds the parameter arrays from the kept bytes. The same entry can thus be sent a second time
// after an earlier row has failed.
void DBCursor::sendAheadExec(AheadExec& e) {
  std::vector<const char*> vals(size_t(nparams_) + 1, nullptr);
  std::vector<int> lens(size_t(nparams_) + 1, 0);
  size_t at = 0;
  unpack_param_row(e.bytes, e.lengths.data(), nparams_, &at, vals.data(), lens.data());
  e.g = GuardedSend{};
  e.g.guard = true;
  e.g.steps = 1;
  sendGuardedSteps({{[&](PGconn* c) {
                       return PQsendQueryPrepared(c, stmt_name_, nparams_, vals.data(), lens.data(), formats_,
                                                  result_format_);
                     },
                     sql_}},
                   true, &e.g);
}

// Reads the oldest execution's answer, or all of them when `all` is set. failed_at counts from the
// oldest one still waiting and stays -1 on success. After a failure the rows behind it are sent
// again, so they may still be waiting when this returns.
int DBCursor::collectExecuteAhead(bool all, int* failed_at) {
  if (failed_at) *failed_at = -1;
  int code = 0;
  std::deque<AheadExec> again;  // the rows after a failing one, refused with it
  for (int index = 0; !exec_ahead_.empty(); ++index) {
    AheadExec e = std::move(exec_ahead_.front());
    exec_ahead_.pop_front();
    std::vector<PGresult*> got;
    bool released = false;
    // Only the last waiting entry may leave pipeline mode; before that, answers of later entries
    // are still to come.
    const bool set = readGuarded(e.g, &got, &released, exec_ahead_.empty());
    if (code == 0) {
      if (!set) {
        // Its savepoint was refused: nothing of the row ran.
        code = QO_DB_IO_ERROR;
      } else if (!ok_status(got[0])) {
        code = fail(got[0], kStoreAll);
        got[0] = nullptr;
      } else if (!released) {
        code = QO_DB_IO_ERROR;
      } else {
        ++execute_count_;
        rows_affected_ = std::atoi(PQcmdTuples(got[0]));
      }
      if (code != 0 && failed_at) *failed_at = index;
    } else {
      // These ran in a transaction that had already failed, so the server refused them whatever
      // they contained. Their own answers say nothing about them.
      again.push_back(std::move(e));
    }
    for (PGresult* r : got)
      if (r) PQclear(r);
    if (code == 0 && !all) break;
  }
  if (code != 0) {
    const int64_t serial = inst_ ? inst_->trans_serial[0] : 0;
    if (int rb = rollbackToSavepoint()) {
      // The later rows cannot go again: they go with the transaction, whose commit fails.
      if (!again.empty() && inst_ && inst_->user_trans) inst_->user_trans_lost = 1;
      return rb;
    }
    // The later rows go again into the same transaction, after the failing row's
    // rollback; a transaction begun anew (the savepoint was lost) lost them with it.
    if (!again.empty()) {
      // An unchanged serial number shows that the rollback kept the transaction. After a new BEGIN
      // the rows before the failing one are gone, and sending only the later ones would leave a
      // gap.
      const bool same = inst_ && inst_->trans_serial[0] == serial && PQtransactionStatus(conn_) == PQTRANS_INTRANS;
      if (same && PQpipelineStatus(conn_) == PQ_PIPELINE_OFF && PQenterPipelineMode(conn_) == 1) {
        for (AheadExec& e : again) {
          exec_ahead_.push_back(std::move(e));
          sendAheadExec(exec_ahead_.back());
        }
      } else if (inst_ && inst_->user_trans) {
        inst_->user_trans_lost = 1;
      }
    }
    return code;
  }
  rows_in_result_ = 0;
  no_result_columns_ = 1;
  state_ |= 4;
  current_row_ = 0;
  return 0;
}

// Reads and discards the answers without reporting errors or rolling back. The send record is
// copied first, because pop_front destroys the entry that holds it.
void DBCursor::dropExecuteAhead() {
  while (!exec_ahead_.empty()) {
    const GuardedSend g = exec_ahead_.front().g;
    exec_ahead_.pop_front();
    std::vector<PGresult*> got;
    bool released = false;
    (void)readGuarded(g, &got, &released, exec_ahead_.empty());
    for (PGresult* r : got)
      if (r) PQclear(r);
  }
}

int DBCursor::prepareAndExecute(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* sql, int) {
  // Run at once: parsed, described and executed in one round trip.
  const bool keep = prepare_at_execute_;
  // Set only for this one prepare and put back afterwards, so that later prepares keep the
  // caller's choice.
  prepare_at_execute_ = true;
  int rc = prepare(inst, stream, sql);
  prepare_at_execute_ = keep;
  return rc ? rc : executeEx(nullptr);
}

// Runs a text without parameters through the simple protocol, which allows several commands in one
// string. Nothing is prepared on the server, so bit 2 is not set and close has no statement to
// deallocate.
int DBCursor::executeImmediate(DB_INSTANCE* inst, DB_STREAM*, const VYRWCHAR* sql) {
  if (!inst_) inst_ = inst;
  if (!inst_ || !sql) return QO_INVALID_POINTER;
  if (!conn_) conn_ = selector_ == 1 ? inst_->secondary : inst_->primary;
  if (!conn_) return QO_DB_CONNECTION_LOST;
  const std::string text = vyr::core::narrow(sql);
  int rc = 0;
  nameStatement();
  if ((rc = setSavepoint()) != 0) return rc;
  clearResult();
  noteWork();
  res_ = run(text.c_str());
  if (!ok_status(res_)) {
    int code = fail(res_, kStoreAll);
    int rb = rollbackToSavepoint();
    return rb ? rb : code;
  }
  if ((rc = releaseSavepoint()) != 0) return rc;
  if (PQresultStatus(res_) == PGRES_TUPLES_OK) {
    rows_in_result_ = PQntuples(res_);
    ncols_ = int16_t(PQnfields(res_));
    no_result_columns_ = 0;
    rows_affected_ = rows_in_result_;
    if (rows_in_result_ == 0) {
      state_ |= 4;
      return QO_NO_MORE_ROWS;
    }
  } else {
    rows_affected_ = std::atoi(PQcmdTuples(res_));
    rows_in_result_ = 0;
    ncols_ = 0;
    no_result_columns_ = 1;
  }
  state_ |= 4;
  // The simple protocol answers in text. The offsets allocated below let the piecewise readers
  // work on these rows too.
  result_format_ = 0;
  std::free(read_offsets_);
  read_offsets_ = ncols_ > 0 ? static_cast<int32_t*>(std::calloc(size_t(ncols_), sizeof(int32_t))) : nullptr;
  return 0;
}

// The slot of the connection a cursor runs on.
static DBCursor** ahead_slot(DB_INSTANCE* inst, PGconn* conn) {
  if (!inst || !conn) return nullptr;
  // There is one slot per connection. While a cursor is registered in it, that cursor's later
  // batch is on its way, and no other cursor sends one ahead there.
  if (conn == inst->primary) return &inst->fetch_ahead[0];
  if (conn == inst->secondary) return &inst->fetch_ahead[1];
  return nullptr;
}

void DBCursor::fetchAhead(int batch_rows) {
  // Only where a batch would go as one guarded round trip anyway, nothing else is on
  // its way on the connection, and the batch just read was full (a short one was the
  // last).
  if (ahead_sent_ || ahead_read_ || !server_cursor_ || !cursor_open_ || !conn_ || rows_in_result_ < batch_rows) return;
  if (!inTransaction() || savepoints_disabled_ || !inst_ || inst_->pending_work) return;
  DBCursor** slot = ahead_slot(inst_, conn_);
  if (!slot || *slot) return;
  if (PQpipelineStatus(conn_) != PQ_PIPELINE_OFF || PQtransactionStatus(conn_) != PQTRANS_INTRANS) return;
  char sql[192];
  std::snprintf(sql, sizeof sql, "FETCH FORWARD %d from %s", kLaterBatchRows, cursor_name_);
  ahead_ = GuardedSend{};
  if (!sendGuarded({{[&](PGconn* c) { return PQsendQueryParams(c, sql, 0, nullptr, nullptr, nullptr, nullptr, 1); },
                     sql}},
                   false, &ahead_))
    return;
  ahead_sent_ = true;
  *slot = this;
}

void DBCursor::fetchAheadWithExecution() {
  // A first batch of one row says nothing about the rows after it (an empty result
  // aside, which the later batch answers as empty too): the later batch goes in the
  // execution's round trip, after its Sync and under its own savepoint, so a failure of
  // either is answered where it is answered today. Run in a transaction the execution
  // failed, the batch's savepoint is refused and nothing of it is used.
  if (ahead_sent_ || ahead_read_ || !inTransaction() || savepoints_disabled_ || !inst_ || inst_->pending_work) return;
  DBCursor** slot = ahead_slot(inst_, conn_);
  if (!slot || *slot) return;
  char sql[192];
  std::snprintf(sql, sizeof sql, "FETCH FORWARD %d from %s", kLaterBatchRows, cursor_name_);
  ahead_ = GuardedSend{};
  // Calls the inner sender directly, since the execution has already switched the pipeline on and
  // sendGuarded would refuse. The batch is read later by settleFetchAhead.
  sendGuardedSteps(
      {{[&](PGconn* c) { return PQsendQueryParams(c, sql, 0, nullptr, nullptr, nullptr, nullptr, 1); }, sql}}, true,
      &ahead_);
  ahead_sent_ = true;
  *slot = this;
}

// Reads the batch that is on its way and keeps it for fetch, so the connection is free for other
// commands. Calling it with nothing on its way does nothing.
void DBCursor::settleFetchAhead() {
  if (!ahead_sent_) return;
  // The flag and the slot are cleared before any reading: the rollback below settles the
  // connection again and must not find this batch a second time.
  ahead_sent_ = false;
  if (DBCursor** slot = ahead_slot(inst_, conn_); slot && *slot == this) *slot = nullptr;
  ahead_guarded_ = readGuarded(ahead_, &ahead_got_, &ahead_released_);
  ahead_read_ = true;
  ahead_rolled_back_ = false;
  // A failed batch leaves the transaction failed until its savepoint is taken back: its
  // own, whether or not the execution before it went without one.
  if (ahead_guarded_ && !ok_status(ahead_got_[0])) {
    unguarded_ = false;
    // The answer of the rollback is kept, because the failure itself is reported only when the
    // caller reaches this batch in fetch.
    ahead_rollback_rc_ = rollbackToSavepoint();
    ahead_rolled_back_ = true;
  }
}

// Settles first, then throws the rows away. A failed batch has already been rolled back and is not
// reported, since nobody will ask for its rows.
void DBCursor::dropFetchAhead() {
  settleFetchAhead();
  if (!ahead_read_) return;
  ahead_read_ = false;
  for (PGresult*& r : ahead_got_) {
    if (r) PQclear(r);
    r = nullptr;
  }
  // A batch fetched and dropped before its release answered leaves its savepoint.
  if (ahead_guarded_ && !ahead_rolled_back_ && !ahead_released_) (void)releaseSavepoint();
}

// Takes over `rows` in every case, also when it refuses them. The cursor is left without a
// connection, so fetch ends after these rows and close sends nothing to the server.
int DBCursor::adoptRows(DB_INSTANCE* inst, PGresult* rows) {
  if (!inst || !rows) {
    if (rows) PQclear(rows);
    return QO_INVALID_POINTER;
  }
  close();
  inst_ = inst;
  res_ = rows;
  current_row_ = 0;
  ncols_ = int16_t(PQnfields(rows));
  rows_in_result_ = rows_affected_ = total_rows_ = PQntuples(rows);
  ++execute_count_;
  return rows_in_result_ > 0 ? 0 : QO_NO_MORE_ROWS;
}

// Moves to the next row; past the last one a server cursor gets its next batch. The first row is
// current right after the execution, so a caller reads before it fetches. Piecewise reading starts
// at the beginning again in each row.
int DBCursor::fetch() {
  if (current_row_ < rows_in_result_) ++current_row_;
  if (read_offsets_) std::memset(read_offsets_, 0, sizeof(int32_t) * size_t(ncols_));
  if (current_row_ < rows_in_result_) return 0;
  if (!server_cursor_ || !cursor_open_ || !conn_) return QO_NO_MORE_ROWS;
  clearResult();
  current_row_ = 0;
  rows_in_result_ = 0;
  // A batch shorter than the one asked for ended the cursor's rows: no round trip to
  // learn it again.
  if (batch_short_) {
    closeServerCursor();
    return QO_NO_MORE_ROWS;
  }
  // Each batch runs under its own savepoint, so a failing batch (a row whose value
  // cannot be computed) costs the query, not the caller's uncommitted work.
  char sql[192];
  // The rowset sizes the first batch only; later batches are of 1,000 rows, so a long
  // result is not fetched a hundred rows per round trip (and savepoint).
  std::snprintf(sql, sizeof sql, "FETCH FORWARD %d from %s", kLaterBatchRows, cursor_name_);
  std::vector<PGresult*> got;
  bool released = false;
  int rc = 0;
  // Afterwards a batch sent ahead is either in ahead_got_ or was never asked for, and the two
  // cases below tell them apart by ahead_read_.
  settleFetchAhead();
  bool guarded = false, rolled_back = false;
  int rollback_rc = 0;
  if (ahead_read_) {
    // The batch asked for when the last one arrived.
    ahead_read_ = false;
    guarded = ahead_guarded_;
    got.swap(ahead_got_);
    released = ahead_released_;
    rolled_back = ahead_rolled_back_;
    rollback_rc = ahead_rollback_rc_;
  }
  // The batch under its savepoint in one round trip; binary asked for as the cursor is.
  if (!guarded)
    guarded = runGuarded(
        {{[&](PGconn* c) { return PQsendQueryParams(c, sql, 0, nullptr, nullptr, nullptr, nullptr, 1); }, sql}}, &got,
        &released);
  if (guarded) {
    res_ = got[0];
    if (!ok_status(res_)) {
      int code = fail(res_, kStoreSyntax);
      // A batch that failed ahead was rolled back when its answer was read. A second rollback
      // would name a savepoint that may no longer exist, so the kept answer is used.
      int rb = rolled_back ? rollback_rc : rollbackToSavepoint();
      closeServerCursor();
      return rb ? rb : code;
    }
    if (!released && (rc = releaseSavepoint()) != 0) return rc;
    rows_in_result_ = PQntuples(res_);
    total_rows_ += rows_in_result_;
    batch_short_ = rows_in_result_ < kLaterBatchRows;
    if (rows_in_result_ == 0) {
      closeServerCursor();
      return QO_NO_MORE_ROWS;
    }
    fetchAhead(kLaterBatchRows);
    return 0;
  }
  // The step-by-step way, with the savepoint, the FETCH and the release as single commands.
  if ((rc = setSavepoint()) != 0) return rc;
  res_ = run(sql);
  if (!ok_status(res_)) {
    int code = fail(res_, kStoreSyntax);
    if (!savepoints_disabled_ && inTransaction()) {
      int rb = rollbackToSavepoint();
      closeServerCursor();
      return rb ? rb : code;
    }
    // Nothing guards the transaction here, so it is rolled back as a whole, and markLost makes a
    // later commit by the user fail.
    cursor_open_ = 0;
    markLost();
    if (selector_ == 1)
      db_trans_rollback_secondary(inst_);
    else
      db_trans_rollback(inst_);
    return code;
  }
  if ((rc = releaseSavepoint()) != 0) return rc;
  rows_in_result_ = PQntuples(res_);
  total_rows_ += rows_in_result_;
  batch_short_ = rows_in_result_ < kLaterBatchRows;
  if (rows_in_result_ == 0) {
    closeServerCursor();
    return QO_NO_MORE_ROWS;
  }
  return 0;
}

// With a row already open, this executes it; otherwise it only opens one. Under the face's rules
// an unset marker is refused before either happens.
int DBCursor::nextParamRow() {
  if (face_rules_)
    if (int rc = everyMarkerSet()) return rc;
  if (param_row_ >= 0) return executeEx(nullptr);
  param_row_ = 0;
  return 0;
}

// Keeps a copy of the bound row for a later batch and leaves the bound values in place. The
// statement must already be prepared on the server, as a batch cannot carry a pending parse.
int DBCursor::queueParamRow() {
  if (!conn_ || !(state_ & 2)) return QO_OPERATION_NOT_AVAILABLE;
  try {
    keepParamRow(&queued_bytes_, &queued_lengths_);
  } catch (const std::bad_alloc&) {
    queued_lengths_.resize(size_t(queued_rows_) * size_t(nparams_));
    return QO_OUT_OF_MEMORY;
  }
  ++queued_rows_;
  param_row_ = -1;
  return 0;
}

// A binary integer, a NULL and the text "ab" give the lengths 4, -1 and 3: the terminator counts
// for text, and a NULL adds no bytes. unpack_param_row reads this form back.
void DBCursor::keepParamRow(std::vector<char>* bytes, std::vector<int>* lengths) const {
  for (int i = 0; i < nparams_; ++i) {
    if (!values_[i]) {
      lengths->push_back(-1);
      continue;
    }
    // Text parameters are read up to their terminator: keep it.
    const size_t n = formats_[i] ? size_t(lengths_[i]) : std::strlen(values_[i]) + 1;
    bytes->insert(bytes->end(), values_[i], values_[i] + n);
    lengths->push_back(int(n));
  }
}

void DBCursor::discardQueued() {
  queued_bytes_.clear();
  queued_lengths_.clear();
  queued_rows_ = 0;
}

// Registers the multi-row form of the statement. sendQueued uses it only for batches of exactly
// `rows` rows; others go row by row. With 100 parameters per row at most 655 rows are accepted, as
// 656 would need 65600.
int DBCursor::setBatchStatement(const VYRWCHAR* sql, int rows) {
  if (!sql || rows < 2) return QO_INVALID_PARAM_VALUE;
  // The protocol counts a statement's parameters in 16 bits.
  if (int64_t(nparams_) * rows > 65535) return QO_INVALID_PARAM_VALUE;
  try {
    batch_sql_ = vyr::core::narrow(sql);
    batch_formats_.clear();
    // The multi-row statement has one format for every value, so the row's formats are repeated
    // once per row.
    for (int r = 0; r < rows; ++r) batch_formats_.insert(batch_formats_.end(), formats_, formats_ + nparams_);
  } catch (const std::bad_alloc&) {
    batch_sql_.clear();
    return QO_OUT_OF_MEMORY;
  }
  batch_rows_ = rows;
  return 0;
}

// Decides whether a binary COPY can stand in for the INSERT. Such a COPY does not convert between
// types, so each parameter must already have its column's type. Text types may stand for each
// other, and the shape must be binary EWKB going into the geometry type.
int DBCursor::setCopyForm(const VYRWCHAR* copy_sql, const std::vector<Oid>& column_oids, int shape_param,
                          int32_t srid, Oid geometry_oid) {
  if (!copy_sql || nparams_ <= 0 || nparams_ > 32767 || int(column_oids.size()) != nparams_)
    return QO_INVALID_PARAM_VALUE;
  auto texty = [](Oid t) { return t == kText || t == kVarchar || t == kBpchar; };
  std::vector<CopyField> fields;
  try {
    for (int i = 0; i < nparams_; ++i) {
      const Oid column = column_oids[size_t(i)];
      if (i == shape_param) {
        if (geometry_oid == 0 || column != geometry_oid || types_[i] != kBytea || !formats_[i])
          return QO_OPERATION_NOT_AVAILABLE;
        fields.push_back(CopyField::kEwkbSrid);
      } else if (texty(types_[i]) && texty(column)) {
        // Text is its own binary form; a text parameter is kept with its terminator.
        fields.push_back(formats_[i] ? CopyField::kAsBound : CopyField::kText);
      } else if (formats_[i] && column != 0 && types_[i] == column) {
        fields.push_back(CopyField::kAsBound);
      } else {
        return QO_OPERATION_NOT_AVAILABLE;
      }
    }
    copy_sql_ = vyr::core::narrow(copy_sql);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  copy_fields_.swap(fields);
  copy_srid_ = srid;
  return 0;
}

namespace {

// A binary COPY's header: its signature (with its terminating zero), no flags and no
// header extension.
constexpr char kCopyHeader[] = "PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0";
// Eleven bytes of signature, four of flags and four for the extension's length. The assertion
// allows for the terminator the compiler adds.
constexpr size_t kCopyHeaderLength = 19;
static_assert(sizeof kCopyHeader == kCopyHeaderLength + 1);

void put_be16(std::vector<char>& out, uint16_t v) {
  out.push_back(char(v >> 8));
  out.push_back(char(v));
}

// Most significant byte first: 0x01020304 is appended as 01 02 03 04.
void put_be32(std::vector<char>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char(v >> shift));
}

// EWKB with `srid` in its header (none for 0), as ST_SetSRID(ST_GeomFromEWKB(...)) makes it.
void put_ewkb_with_srid(std::vector<char>& out, const char* b, size_t n, int32_t srid) {
  // This bit of the type word says that a four-byte srid follows it.
  constexpr uint32_t kSridFlag = 0x20000000;
  if (n < 5 || (b[0] != 0 && b[0] != 1)) {
    // Not EWKB: the database refuses it as the statement would.
    put_be32(out, uint32_t(n));
    out.insert(out.end(), b, b + n);
    return;
  }
  // The first byte gives the byte order of the numbers after it. The output keeps that order, so
  // the coordinates can be copied unchanged.
  const bool little = b[0] == 1;
  auto read32 = [&](size_t at) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const uint32_t byte = uint8_t(b[at + size_t(k)]);
      v |= little ? byte << (8 * k) : byte << (8 * (3 - k));
    }
    return v;
  };
  auto write32 = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(char(little ? v >> (8 * k) : v >> (8 * (3 - k))));
  };
  uint32_t type = read32(1);
  size_t body = 5;
  if (type & kSridFlag) body = 9;
  // A value that claims an srid but ends before it is complete has no body to copy; this keeps n -
  // body from falling below zero.
  if (n < body) body = n;
  type = srid != 0 ? type | kSridFlag : type & ~kSridFlag;
  // A plain point has 21 bytes: 5 of header and 16 of coordinates. With srid 4326 it becomes 5 + 4
  // + 16 = 25 bytes. A point that already carries an srid starts its body at 9 and again comes to
  // 25.
  const size_t len = 5 + (srid != 0 ? 4 : 0) + (n - body);
  put_be32(out, uint32_t(len));
  out.push_back(b[0]);
  write32(type);
  if (srid != 0) write32(uint32_t(srid));
  out.insert(out.end(), b + body, b + n);
}

}  // namespace

// Converts the queued rows to COPY's binary form, reads the previous COPY's answer, then sends
// this one and ends it without waiting. QO_OPERATION_NOT_AVAILABLE means the database refused the
// COPY at its start and the queue is still there for the statements.
int DBCursor::sendCopy() {
  noteWork();
  // The batch in COPY's form is made first, while the database may still be inserting
  // the batch before: once the COPY starts, the database waits for these bytes.
  const int rows = queued_rows_;
  try {
    copy_data_.clear();
    copy_data_.insert(copy_data_.end(), kCopyHeader, kCopyHeader + kCopyHeaderLength);
    size_t at = 0;
    for (int row = 0; row < rows; ++row) {
      // Each row starts with its field count in 16 bits, the reason setCopyForm limits the number
      // of parameters.
      put_be16(copy_data_, uint16_t(nparams_));
      for (int i = 0; i < nparams_; ++i) {
        const int n = queued_lengths_[size_t(row) * size_t(nparams_) + size_t(i)];
        if (n < 0) {
          // A length of -1 marks a NULL and is followed by no bytes.
          put_be32(copy_data_, 0xFFFFFFFFu);
          continue;
        }
        const char* v = queued_bytes_.data() + at;
        at += size_t(n);
        switch (copy_fields_[size_t(i)]) {
          case CopyField::kEwkbSrid: put_ewkb_with_srid(copy_data_, v, size_t(n), copy_srid_); break;
          case CopyField::kText: {
            // The kept length includes the terminator, which is not part of the value: "ab" is
            // kept as 3 and sent as 2 bytes.
            const size_t len = n > 0 ? size_t(n - 1) : 0;
            put_be32(copy_data_, uint32_t(len));
            copy_data_.insert(copy_data_.end(), v, v + len);
            break;
          }
          case CopyField::kAsBound:
            put_be32(copy_data_, uint32_t(n));
            copy_data_.insert(copy_data_.end(), v, v + n);
            break;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    copy_data_.clear();
  }
  // The buffer always holds at least the header, so an empty one means that memory ran out. The
  // COPY is then started all the same and ended with an error message.
  bool broken = copy_data_.empty();
  // The answer of the COPY before: a failure is this call's answer. The statement that
  // started it may have started this batch's COPY too.
  bool open = false;
  if (copy_ended_)
    if (int rc = readCopy(false, &open)) {
      discardQueued();
      return rc;
    }
  // Set only now: readCopy above still needed the flags of the batch before.
  copy_alone_ = alone_next_, copy_own_last_ = alone_own_last_;
  if (open) {
    copy_held_ = false;
    if (inst_ && inst_->exec_observer) inst_->exec_observer(inst_->exec_observer_ctx, conn_, copy_sql_.c_str());
  } else if (int rc = startCopies()) {
    return rc;
  }
  // Sent and ended now: the database inserts these rows while the next batch is made.
  if (broken || PQputCopyData(conn_, copy_data_.data(), int(copy_data_.size())) != 1) broken = true;
  if (PQputCopyEnd(conn_, broken ? "batch not sent" : nullptr) != 1 || PQflush(conn_) != 0) broken = true;
  copy_ended_ = true;
  copy_rows_ = rows;
  // The rows are kept in their bound form until the answer is read, because a failing batch is run
  // again row by row to find the one at fault.
  copy_bytes_.swap(queued_bytes_);
  copy_lengths_.swap(queued_lengths_);
  discardQueued();
  if (broken) return failBatches(nullptr);
  return 0;
}

// Starts the COPY under a savepoint, all in one command string. With a span of 3 the string holds
// three COPYs, so the server opens the next one by itself when one ends and no start has to be
// sent for it.
int DBCursor::startCopies() {
  if (server_cursor_ && cursor_open_) closeServerCursor();
  clearResult();
  char sql[192];
  // The savepoint of the COPY before is still set; releasing it here saves a round trip of its own
  // and keeps savepoints from piling up.
  if (copy_held_)
    std::snprintf(sql, sizeof sql, "RELEASE SAVEPOINT bp_%s; SAVEPOINT bp_%s; ", stmt_name_, stmt_name_);
  else
    std::snprintf(sql, sizeof sql, "SAVEPOINT bp_%s; ", stmt_name_);
  std::string text;
  try {
    text = sql + copy_sql_;
    // The later batches' COPYs, each under its savepoint, the one before released.
    std::snprintf(sql, sizeof sql, "; RELEASE SAVEPOINT bp_%s; SAVEPOINT bp_%s; ", stmt_name_, stmt_name_);
    for (int i = 1; i < copy_span_; ++i) text += sql + copy_sql_;
  } catch (const std::bad_alloc&) {
    discardQueued();
    return QO_OUT_OF_MEMORY;
  }
  PGresult* r = run(text.c_str());
  copy_held_ = false;
  // Anything but COPY_IN means that the start was refused. The rest of the command's answers are
  // read so that the connection can take the next command.
  if (PQresultStatus(r) != PGRES_COPY_IN) {
    while (PGresult* extra = PQgetResult(conn_)) PQclear(extra);
    // Once a COPY went in, a refused start is a failure like any other.
    if (copy_worked_) {
      discardQueued();
      return failBatches(r, true);
    }
    // Not a table the COPY serves: back to the savepoint, and the batches go as
    // statements from now on.
    PQclear(r);
    copy_sql_.clear();
    std::snprintf(sql, sizeof sql, "ROLLBACK TO SAVEPOINT bp_%s", stmt_name_);
    r = run(sql);
    if (!ok_status(r)) {
      discardQueued();
      return failBatches(r);
    }
    PQclear(r);
    return QO_OPERATION_NOT_AVAILABLE;
  }
  PQclear(r);
  if (inst_ && inst_->exec_observer) inst_->exec_observer(inst_->exec_observer_ctx, conn_, copy_sql_.c_str());
  return 0;
}

// Reads the answer of the COPY sent last. With `next`, it stops when the server opens the
// following COPY of the same string and reports that, so the caller can fill it; otherwise such a
// COPY is ended empty. `release` asks for the savepoint to be released at once.
int DBCursor::readCopy(bool release, bool* next) {
  if (next) *next = false;
  if (!copy_ended_) return 0;
  copy_ended_ = false;
  // The first answer is the COPY's own; a failure after it (a later COPY's start) leaves
  // its rows in a transaction that can only go back whole.
  PGresult* failure = nullptr;
  bool own = true, after = false;
  while (PGresult* r = PQgetResult(conn_)) {
    const ExecStatusType status = PQresultStatus(r);
    if (status == PGRES_COPY_IN) {
      PQclear(r);
      if (next && !failure) {
        *next = true;
        break;
      }
      // No batch for it: it ends empty, its savepoint held as a batch's would be.
      if (PQputCopyData(conn_, kCopyHeader, int(kCopyHeaderLength)) != 1 || PQputCopyEnd(conn_, nullptr) != 1) (void)PQputCopyEnd(conn_, "no batch");
      own = false;
      continue;
    }
    // The first failure is the cause and is kept; later results are cleared.
    if (status != PGRES_COMMAND_OK && !failure) {
      failure = r;
      after = !own;
    } else {
      PQclear(r);
    }
    own = false;
  }
  if (failure && after) {
    copy_rows_ = 0;
    copy_bytes_.clear();
    copy_lengths_.clear();
    return failBatches(failure, true);
  }
  if (!failure && release) {
    char sql[128];
    std::snprintf(sql, sizeof sql, "RELEASE SAVEPOINT bp_%s", stmt_name_);
    PGresult* r = run(sql);
    if (ok_status(r)) PQclear(r);
    else failure = r;
  }
  if (failure) {
    // The kept rows are made into a batch, so the replay methods written for statements can serve
    // a failed COPY as well.
    InflightBatch batch;
    batch.rows = copy_rows_;
    batch.bytes.swap(copy_bytes_);
    batch.lengths.swap(copy_lengths_);
    copy_rows_ = 0;
    batch.alone = copy_alone_, batch.own_last = copy_own_last_;
    copy_alone_ = false;
    if (batch.alone) {
      copy_held_ = false;
      return answerAlone(batch, failure);
    }
    // Its rows one at a time from the savepoint: the first that fails gives its own
    // error; either way the transaction goes back, as after a failing batch.
    const int row = replayBatch(batch, &failure);
    return failBatches(failure, row < 0);
  }
  // If the savepoint was not released, the next start has to release it.
  copy_held_ = !release;
  copy_worked_ = true;
  copy_alone_ = false;
  execute_count_ += copy_rows_;
  rows_affected_ = copy_rows_;
  copy_rows_ = 0;
  copy_bytes_.clear();
  copy_lengths_.clear();
  // Counted because this answer may be read while the next batch is being sent. collectBatch then
  // reports one success per count without reading anything.
  ++copy_done_batches_;
  state_ = 2 | 4;
  no_result_columns_ = 1;
  rows_in_result_ = 0;
  return 0;
}

void DBCursor::dropCopy() {
  // A COPY's answer is read and thrown away; what it wrote goes with the transaction,
  // which the caller takes back.
  if (copy_ended_ && conn_)
    while (PGresult* r = PQgetResult(conn_)) {
      // A later COPY of the same statement is refused: the rest of it does not run.
      if (PQresultStatus(r) == PGRES_COPY_IN) (void)PQputCopyEnd(conn_, "load taken back");
      PQclear(r);
    }
  copy_ended_ = copy_held_ = false;
  copy_done_batches_ = copy_rows_ = 0;
  copy_bytes_.clear();
  copy_lengths_.clear();
}

// Prepares the multi-row statement under the row statement's name with "_b" added. The types are
// repeated per row, in the order of the parameters.
int DBCursor::prepareBatchStatement() {
  std::vector<Oid> types;
  try {
    for (int r = 0; r < batch_rows_; ++r) types.insert(types.end(), types_, types_ + nparams_);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  char name[sizeof batch_name_];
  std::snprintf(name, sizeof name, "%s_b", stmt_name_);
  if (int rc = setSavepoint()) return rc;
  db_pipeline_settle(inst_, conn_);
  PGresult* r = PQprepare(conn_, name, batch_sql_.c_str(), int(types.size()), types.data());
  if (!ok_status(r)) {
    int code = fail(r, kStoreSyntax);
    int rb = rollbackToSavepoint();
    return rb ? rb : code;
  }
  PQclear(r);
  if (int rc = releaseSavepoint()) return rc;
  // Copied only after success: a non-empty batch_name_ tells sendQueued that the statement can be
  // used and close that it has to be deallocated.
  std::memcpy(batch_name_, name, sizeof name);
  return 0;
}

// Sends the queued rows without waiting: as a COPY if one is set and no statement batch is in
// flight, else as one multi-row statement, else as one execution per row in a pipeline. Each batch
// needs its collectBatch call later. The queue is empty afterwards, whatever the outcome.
int DBCursor::sendQueued() {
  noteWork();
  const int rows = queued_rows_;
  if (rows == 0) return 0;
  if (!conn_ || !(state_ & 2)) {
    discardQueued();
    return QO_OPERATION_NOT_AVAILABLE;
  }
  if (!copy_sql_.empty() && inflight_.empty() && inTransaction()) {
    const int rc = sendCopy();
    // A COPY the database refused at its start leaves the batches to the statements.
    if (rc != QO_OPERATION_NOT_AVAILABLE) {
      alone_next_ = false;
      return rc;
    }
  }
  const bool fits_statement = rows == batch_rows_ && !batch_sql_.empty();
  // The first batch in flight prepares the connection and turns the pipeline on. Preparing the
  // multi-row statement needs the pipeline off, so it comes before that.
  if (inflight_.empty()) {
    if (server_cursor_ && cursor_open_) closeServerCursor();
    clearResult();
    // A cursor's batch fetched ahead is read before this pipeline starts.
    db_fetch_ahead_settle(inst_, conn_);
    if (fits_statement && !batch_name_[0])
      if (int rc = prepareBatchStatement()) {
        discardQueued();
        return rc;
      }
    if (PQpipelineStatus(conn_) == PQ_PIPELINE_OFF && PQenterPipelineMode(conn_) != 1) {
      discardQueued();
      return failBatches(nullptr);
    }
  }
  InflightBatch batch;
  batch.rows = rows;
  // Only a full batch can use the multi-row statement. With batches of 100, a last one of 40 rows
  // goes as 40 executions of the row statement.
  batch.whole = fits_statement && batch_name_[0];
  batch.guarded = inTransaction();
  batch.alone = alone_next_ && batch.guarded, batch.own_last = alone_own_last_;
  alone_next_ = false;
  bool broken = false;
  auto send_command = [&](const char* fmt) {
    char sql[128];
    std::snprintf(sql, sizeof sql, fmt, stmt_name_);
    if (inst_ && inst_->exec_observer) inst_->exec_observer(inst_->exec_observer_ctx, conn_, sql);
    if (PQsendQueryParams(conn_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) != 1) broken = true;
  };
  if (batch.guarded) send_command("SAVEPOINT bp_%s");
  // Three rows of four parameters are 12 values in one execution, or 4 values in each of three.
  const size_t per_send = batch.whole ? size_t(rows) * size_t(nparams_) : size_t(nparams_);
  std::vector<const char*> vals(per_send + 1);
  std::vector<int> lens(per_send + 1);
  size_t at = 0, k = 0;
  for (int r = 0; r < rows && !broken; ++r) {
    unpack_param_row(queued_bytes_, queued_lengths_.data() + size_t(r) * size_t(nparams_), nparams_, &at,
                     vals.data() + k, lens.data() + k);
    k += size_t(nparams_);
    // A whole batch gathers the pointers of its rows and is sent once, at the last row. Otherwise
    // k returns to 0 and each row is sent on its own.
    if (batch.whole && r + 1 < rows) continue;
    k = 0;
    const char* text = batch.whole ? batch_sql_.c_str() : sql_;
    if (inst_ && inst_->exec_observer) inst_->exec_observer(inst_->exec_observer_ctx, conn_, text);
    const int sent = batch.whole ? PQsendQueryPrepared(conn_, batch_name_, int(per_send), vals.data(), lens.data(),
                                                       batch_formats_.data(), result_format_)
                                 : PQsendQueryPrepared(conn_, stmt_name_, nparams_, vals.data(), lens.data(),
                                                       formats_, result_format_);
    if (sent != 1)
      broken = true;
    else
      ++batch.statements;
  }
  if (batch.guarded && !broken) send_command("RELEASE SAVEPOINT bp_%s");
  // The sync ends the batch and sends it; its answers are read by collectBatch, so the
  // next batch is made while the database runs this one.
  if (PQpipelineSync(conn_) != 1) broken = true;
  batch.sent = std::chrono::steady_clock::now();
  // The sent rows stay with the batch, as a replay may need them after a failure.
  batch.bytes.swap(queued_bytes_);
  batch.lengths.swap(queued_lengths_);
  discardQueued();
  try {
    inflight_.push_back(std::move(batch));
  } catch (const std::bad_alloc&) {
    broken = true;
  }
  if (broken) return failBatches(nullptr);
  return 0;
}

// The batch's one statement failed: from its savepoint its rows go again one at a time,
// and the first that fails gives the error its own execution gives. Answers its index,
// -1 when no row fails alone (or the replay cannot run).
int DBCursor::replayBatch(const InflightBatch& batch, PGresult** failure) {
  noteWork();
  char sql[128];
  // The failed statement has aborted the transaction, so nothing can run before this rollback. If
  // the savepoint is gone too, the answer is -1 and `failure` keeps the batch's own error.
  std::snprintf(sql, sizeof sql, "ROLLBACK TO SAVEPOINT bp_%s", stmt_name_);
  PGresult* r = run(sql);
  const bool back = ok_status(r);
  PQclear(r);
  if (!back) return -1;
  KeptRows rows(batch.bytes, batch.lengths, nparams_);
  for (int row = 0; row < batch.rows; ++row) {
    if (!rows.read(row)) return -1;
    if (inst_ && inst_->exec_observer) inst_->exec_observer(inst_->exec_observer_ctx, conn_, sql_);
    PGresult* res = PQexecPrepared(conn_, stmt_name_, nparams_, rows.values(), rows.lengths(), formats_, result_format_);
    if (!ok_status(res)) {
      // The single row's error is more exact than the batch's and takes its place; the replaced
      // result is cleared here.
      if (*failure) PQclear(*failure);
      *failure = res;
      return row;
    }
    PQclear(res);
  }
  return -1;
}

// A batch whose rows keep their savepoints failed: from the batch's savepoint its rows go
// again one at a time, each under its own, a refused one taken back alone. Answers the
// rows that went in, -1 when the replay cannot run (the transaction then goes back).
int DBCursor::replayAlone(const InflightBatch& batch, PGresult** failure) {
  noteWork();
  refused_rows_.clear();
  char sql[160];
  // Two kinds of savepoint share the statement's name: "bp" around the whole batch and "sp" around
  // one row.
  auto command = [&](const char* fmt, const char* kind) {
    std::snprintf(sql, sizeof sql, fmt, kind, stmt_name_);
    PGresult* r = run(sql);
    const bool ok = ok_status(r);
    PQclear(r);
    return ok;
  };
  if (!command("ROLLBACK TO SAVEPOINT %s_%s", "bp")) return -1;
  KeptRows rows(batch.bytes, batch.lengths, nparams_);
  int stored = 0;
  for (int row = 0; row < batch.rows; ++row) {
    if (!rows.read(row)) return -1;
    // The sending call answers the refusal: its own row does not go.
    if (batch.own_last && row + 1 == batch.rows && !refused_rows_.empty()) break;
    if (!command("SAVEPOINT %s_%s", "sp")) return -1;
    if (inst_ && inst_->exec_observer) inst_->exec_observer(inst_->exec_observer_ctx, conn_, sql_);
    PGresult* res = PQexecPrepared(conn_, stmt_name_, nparams_, rows.values(), rows.lengths(), formats_, result_format_);
    if (ok_status(res)) {
      PQclear(res);
      // Counts only the rows that stay: a batch of 5 with rows 1 and 3 refused answers 3 and
      // leaves 1 and 3 in refused_rows_.
      ++stored;
      if (!command("RELEASE SAVEPOINT %s_%s", "sp")) return -1;
      continue;
    }
    try {
      refused_rows_.push_back(row);
    } catch (const std::bad_alloc&) {
      PQclear(res);
      return -1;
    }
    // The caller gets the error of the first refused row. Errors of later ones are dropped, though
    // their row numbers are kept.
    if (refused_rows_.size() == 1) {
      if (*failure) PQclear(*failure);
      *failure = res;
    } else {
      PQclear(res);
    }
    // A rollback to a savepoint leaves that savepoint in place, so it is released as well; the
    // next row then sets a fresh one.
    if (!command("ROLLBACK TO SAVEPOINT %s_%s", "sp") || !command("RELEASE SAVEPOINT %s_%s", "sp")) return -1;
  }
  if (!command("RELEASE SAVEPOINT %s_%s", "bp")) return -1;
  return stored;
}

// Unlike failBatches this leaves the transaction open with the accepted rows in it. The error
// tells of the first refused row and refused_rows_ names them all. If every row goes in when sent
// alone, the batch counts as a success.
int DBCursor::answerAlone(const InflightBatch& batch, PGresult* failure) {
  const int stored = replayAlone(batch, &failure);
  if (stored < 0) {
    refused_rows_.clear();
    return failBatches(failure, true);
  }
  execute_count_ += stored;
  state_ = 2 | 4;
  no_result_columns_ = 1;
  rows_in_result_ = 0;
  if (refused_rows_.empty()) {
    if (failure) PQclear(failure);
    return 0;
  }
  return fail(failure, kStoreAll);
}

// Reads the answer of the oldest batch. On success failed_row, when asked for, gets the number of
// rows a statement batch stored; after a failure it gets the index of the row at fault, or -1 if
// no single row can be named. With nothing waiting it answers 0.
int DBCursor::collectBatch(int* failed_row) {
  if (failed_row) *failed_row = -1;
  if (copy_done_batches_ == 0 && copy_ended_) {
    const bool commit_follows = commit_follows_;
    commit_follows_ = false;
    // Rows of the first hundred sent by a row's call: the next batch's start ends their
    // savepoint, as it ends a span's.
    const bool held = copy_alone_ && copy_own_last_;
    if (int rc = readCopy(!commit_follows && !held)) return rc;
    // The commit ends the savepoint: the next COPY's start has none to release.
    if (commit_follows) copy_held_ = false;
  }
  if (copy_done_batches_ > 0) {
    --copy_done_batches_;
    return 0;
  }
  if (inflight_.empty()) return 0;
  const InflightBatch batch = std::move(inflight_.front());
  inflight_.pop_front();
  PGresult* failure = nullptr;
  int failed = -1, done = 0;
  bool broken = false, insert_failed = false;
  // Ten guarded row executions give 12 answers: SAVEPOINT at 0, rows at 1 to 10, RELEASE at 11.
  // The two lines in the loop that work out `insert` and `statement` follow this numbering.
  const int commands = batch.statements + (batch.guarded ? 2 : 0);
  for (int k = 0; k < commands; ++k) {
    PGresult* res = PQgetResult(conn_);
    if (!res) {
      broken = true;
      break;
    }
    const bool insert = !batch.guarded || (k > 0 && k <= batch.statements);
    const int statement = batch.guarded ? k - 1 : k;
    const ExecStatusType st = PQresultStatus(res);
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
      if (insert) done += batch.whole ? batch.rows : 1;
      if (insert) rows_affected_ = std::atoi(PQcmdTuples(res));
      PQclear(res);
    } else if (st == PGRES_FATAL_ERROR && !failure) {
      failure = res, insert_failed = insert;
      failed = insert && !batch.whole ? statement : 0;
    } else {
      PQclear(res);
    }
    while (PGresult* extra = PQgetResult(conn_)) PQclear(extra);
  }
  if (!broken) {
    PGresult* sync = PQgetResult(conn_);
    if (!sync || PQresultStatus(sync) != PGRES_PIPELINE_SYNC) broken = true;
    if (sync) PQclear(sync);
  }
  if (failure && batch.alone && !broken) {
    drainBatches();
    const int rc = answerAlone(batch, failure);
    if (failed_row) *failed_row = refused_rows_.empty() ? -1 : refused_rows_.front();
    return rc;
  }
  execute_count_ += done;
  if (failure && insert_failed && batch.whole && batch.guarded && !broken) {
    // Later batches ran into the aborted transaction: their answers say nothing.
    drainBatches();
    const int row = replayBatch(batch, &failure);
    if (failed_row) *failed_row = row;
    // Rows that went in alone do not stay: the batch failed, and with it the transaction.
    return failBatches(failure, row < 0);
  }
  if (failed_row) *failed_row = failure ? failed : done;
  if (failure || broken) return failBatches(failure);
  // The pipeline is left when its last batch has been read; while others are in flight their
  // answers are still in it.
  if (inflight_.empty() && PQexitPipelineMode(conn_) != 1) return failBatches(nullptr);
  if (inst_ && inst_->trace_level > 0 && done > 0) {
    // The batch's time is shared evenly among its rows, since the single executions were not
    // timed: 0.5 seconds for 100 rows are traced as 0.005 each.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - batch.sent).count();
    for (int r = 0; r < done; ++r)
      if (int rc = db_sql_trace_statement(inst_, sql_, 1, seconds / done)) return rc;
  }
  state_ = 2 | 4;
  no_result_columns_ = 1;
  rows_in_result_ = 0;
  return 0;
}

void DBCursor::drainBatches() {
  dropCopy();
  // Whatever is still on its way is read and thrown away: every batch ends at its sync.
  while (!inflight_.empty() && conn_) {
    inflight_.pop_front();
    // A null ends one statement's results; two in a row, nothing more is coming (a
    // sync that never went, a broken connection).
    for (int nulls = 0; nulls < 2;) {
      PGresult* res = PQgetResult(conn_);
      if (!res) {
        ++nulls;
        continue;
      }
      nulls = 0;
      const bool synced = PQresultStatus(res) == PGRES_PIPELINE_SYNC;
      PQclear(res);
      if (synced) break;
    }
  }
  inflight_.clear();
  // With all answers read, leaving the pipeline frees the connection for the rollback commands
  // that follow.
  if (conn_ && PQpipelineStatus(conn_) != PQ_PIPELINE_OFF) PQexitPipelineMode(conn_);
}

// Gives up all batches and rolls the transaction back. `lost` is for failures after which the
// transaction looks healthy but rows are missing from it; it is then rolled back whole instead of
// being left to commit a part.
int DBCursor::failBatches(PGresult* failure, bool lost) {
  drainBatches();
  // Without savepoints a failure leaves the transaction aborted: it goes back whole.
  int code = fail(failure, kStoreAll);
  if (lost && inTransaction() && PQtransactionStatus(conn_) == PQTRANS_INTRANS) {
    int rb = rollbackWhole();
    return rb ? rb : code;
  }
  // With savepoints switched off for this call, rollbackToSavepoint takes its whole-transaction
  // branch; the statement's own savepoint was never set here.
  const int keep = savepoints_disabled_;
  savepoints_disabled_ = 1;
  int rb = rollbackToSavepoint();
  savepoints_disabled_ = keep;
  return rb ? rb : code;
}

// Sends the queue and waits for every batch, including those sent earlier. It stops at the first
// failure.
int DBCursor::executeQueued(int* failed_row) {
  if (failed_row) *failed_row = -1;
  if (int rc = sendQueued()) return rc;
  while (!inflight_.empty())
    if (int rc = collectBatch(failed_row)) return rc;
  return 0;
}

// Forgets the rows and closes the cursor on the server. With `now` the CLOSE is sent at once,
// needed when the same name is about to be declared again. A failing CLOSE is logged but not
// returned.
int DBCursor::closeServerCursor(bool now) {
  clearResult();
  dropFetchAhead();
  if (!cursor_open_ || !conn_) return 0;
  cursor_open_ = 0;
  noteWork();
  // Declared in the open transaction: its CLOSE may go in front of that transaction's end.
  if (!now && inst_ && selector_ == 0 && declared_in_ == inst_->trans_serial[0] &&
      db_close_at_end(inst_, conn_, cursor_name_)) {
    state_ = 2;
    rows_in_result_ = 0;
    return 0;
  }
  char sql[192];
  std::snprintf(sql, sizeof sql, "CLOSE %s", cursor_name_);
  PGresult* r = run(sql);
  if (PQresultStatus(r) != PGRES_COMMAND_OK) log_print(inst_, 0, "Error closing cursor\n");
  PQclear(r);
  // The statement stays prepared and can be executed again; only the executed bit is dropped.
  state_ = 2;
  rows_in_result_ = 0;
  return 0;
}

// May be called repeatedly and on a cursor never used. Outstanding answers are collected first,
// then the server objects go, then the memory: the collecting steps still need the connection, the
// statement's name and the parameter formats.
void DBCursor::close() {
  clearResult();
  dropFetchAhead();
  // An execution sent ahead is the transaction's: its answer is read (a failure is taken
  // back to its savepoint, the transaction going on).
  while (executeAheadPending()) (void)collectExecuteAhead(true, nullptr);
  discardQueued();
  // Rows sent in a COPY are the transaction's: its answer is read (a failure takes the
  // transaction back, as a failing batch does).
  if (copy_ended_) (void)readCopy(true);
  drainBatches();
  if (cursor_open_) closeServerCursor();
  // Only a statement the server prepared: a failing DEALLOCATE would abort the open
  // transaction, and its commit would then roll the caller's work back.
  if (conn_ && stmt_name_[0] && sql_ && (state_ & 2) && PQstatus(conn_) == CONNECTION_OK) {
    for (const char* name : {static_cast<const char*>(stmt_name_), static_cast<const char*>(batch_name_)}) {
      // A deallocation taken on for the transaction's end saves a round trip here; otherwise it is
      // sent now.
      if (!name[0] || db_dealloc_at_end(inst_, conn_, name)) continue;
      char sql[96];
      std::snprintf(sql, sizeof sql, "DEALLOCATE %s", name);
      PGresult* r = run(sql);
      if (!ok_status(r)) log_print(inst_, 1, "Error Deallocating statement\n");
      PQclear(r);
    }
  }
  batch_name_[0] = 0;
  batch_sql_.clear();
  batch_formats_.clear();
  batch_rows_ = 0;
  conn_ = nullptr;
  std::free(sql_);
  sql_ = nullptr;
  sql_cap_ = 0;
  std::free(cols_);
  std::free(col_sizes_);
  std::free(col_oids_);
  std::free(read_offsets_);
  cols_ = nullptr, col_sizes_ = nullptr, col_oids_ = nullptr, read_offsets_ = nullptr;
  // The value buffers are freed before the array holding them, and before nparams_, which says how
  // many there are, goes back to 0.
  if (values_)
    for (int i = 0; i < nparams_; ++i) std::free(values_[i]);
  std::free(values_);
  std::free(lengths_);
  std::free(caps_);
  std::free(formats_);
  std::free(types_);
  values_ = nullptr, lengths_ = nullptr, caps_ = nullptr, formats_ = nullptr, types_ = nullptr;
  nparams_ = 0;
  rows_in_result_ = rows_affected_ = current_row_ = state_ = described_ = 0;
  prepare_pending_ = false;
  batch_short_ = false;
  ncols_ = 0;
  server_cursor_ = 0;
  cursor_open_ = 0;
  param_row_ = -1;
  result_format_ = 1;
  cursor_name_[0] = 0;
  inst_ = nullptr;
  stream_ = nullptr;
}

// Hands out copies allocated with malloc, which the caller frees with free. They stay valid after
// the cursor is closed. A pending statement is prepared first, so this may go to the server.
int DBCursor::getColumnDefs(int16_t* count, DB_COLUMN_DEF** defs, int32_t** sizes, int64_t** oids) {
  if (prepare_pending_)
    if (int rc = describe()) return rc;
  if (!(state_ & 2)) {
    if (nparams_ > 0) return QO_OPERATION_NOT_AVAILABLE;
    if (!sql_ || !conn_) return QO_NOTHING_TO_DESCRIBE;
    int rc = describe();
    if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
  }
  if (no_result_columns_ || ncols_ == 0 || !cols_) return QO_NOTHING_TO_DESCRIBE;
  size_t n = size_t(ncols_);
  auto* d = static_cast<DB_COLUMN_DEF*>(std::malloc(n * sizeof(DB_COLUMN_DEF)));
  auto* s = static_cast<int32_t*>(std::malloc(n * sizeof(int32_t)));
  auto* o = static_cast<int64_t*>(std::malloc(n * sizeof(int64_t)));
  if (!d || !s || !o) {
    std::free(d), std::free(s), std::free(o);
    return QO_OUT_OF_MEMORY;
  }
  std::memcpy(d, cols_, n * sizeof(DB_COLUMN_DEF));
  std::memcpy(s, col_sizes_, n * sizeof(int32_t));
  std::memcpy(o, col_oids_, n * sizeof(int64_t));
  if (count) *count = ncols_;
  // A copy the caller did not ask for is freed here, so passing null for any of the arrays is
  // fine.
  if (defs) *defs = d; else std::free(d);
  if (sizes) *sizes = s; else std::free(s);
  if (oids) *oids = o; else std::free(o);
  return 0;
}

const char* DBCursor::commandStatus() const { return res_ ? PQcmdStatus(res_) : ""; }

// Leaves *oid alone and still answers 0 when the column or its oid is not known, so a caller
// should set a starting value.
int DBCursor::getColumnTypeOid(int col, int64_t* oid) const {
  if (col >= 1 && col <= ncols_ && col_oids_ && col_oids_[col - 1] != 0 && oid)
    *oid = col_oids_[col - 1];
  return 0;
}

int DBCursor::setColumnTypes(const DB_COLUMN_DEF* defs) {
  if (no_result_columns_ || !cols_ || ncols_ == 0) return QO_NOTHING_TO_DESCRIBE;
  for (int i = 0; i < ncols_; ++i) {
    int t = defs[i].type;
    // The four named types, and numbers outside 1 to 14, replace the described type; the other
    // types leave the column as it was described.
    if (t == PG_CT_DOUBLE || t == PG_CT_BLOB || t == PG_CT_DATE || t == PG_CT_CLOB || t < 1 || t > 14)
      cols_[i].type = t;
  }
  return 0;
}

// ---- parameters --------------------------------------------------------------------

int DBCursor::paramSlot(int pos, int is_null, size_t need) {
  // Opens the parameter row if needed and readies the buffer. Answers 1 for a NULL, which is then
  // complete, 0 when `need` bytes are available, or a negative error; the setters turn the 1 into
  // success. The executed bit is dropped, so the next execution really runs.
  if (param_row_ < 0) param_row_ = 0;
  if (!values_ || pos < 1 || pos > nparams_) return QO_INVALID_PARAM_VALUE;
  int i = pos - 1;
  if (face_rules_) set_[size_t(i)] = 1;
  // A kept statement is not prepared yet: close() must not deallocate it.
  state_ = prepare_pending_ ? 0 : 2;
  if (is_null) {
    // A null pointer in values_ is what marks a NULL for libpq, so the buffer goes and the next
    // value allocates a new one.
    std::free(values_[i]);
    values_[i] = nullptr;
    caps_[i] = 0;
    return 1;
  }
  if (!values_[i] || size_t(caps_[i]) < need) {
    char* p = static_cast<char*>(std::realloc(values_[i], need));
    if (!p) return QO_OUT_OF_MEMORY;
    values_[i] = p;
    caps_[i] = int(need);
  }
  return 0;
}

// An integer bound to a floating or numeric parameter is sent in that parameter's form.
static bool floating_param(Oid t) { return t == kFloat4 || t == kFloat8 || t == kNumeric; }

// The server reads a binary value by the parameter's declared type, so the width sent must fit
// that type and not the C type of the argument. Hence the detours to the other setters.
int DBCursor::setInt(int pos, int is_null, int32_t v) {
  if (!is_null && values_ && pos >= 1 && pos <= nparams_ && floating_param(types_[pos - 1]))
    return setDouble(pos, 0, double(v));
  int rc = paramSlot(pos, is_null, 32);
  if (rc) return rc > 0 ? 0 : rc;
  int i = pos - 1;
  if (formats_[i]) {
    if (types_[i] == kInt8) return setInt64(pos, 0, v);
    if (types_[i] == kInt2) return setShort(pos, 0, int16_t(v));
    put_be(values_[i], v);
    lengths_[i] = 4;
  } else {
    lengths_[i] = std::snprintf(values_[i], size_t(caps_[i]), "%d", v);
  }
  return 0;
}

int DBCursor::setShort(int pos, int is_null, int16_t v) {
  if (!is_null && values_ && pos >= 1 && pos <= nparams_ && floating_param(types_[pos - 1]))
    return setDouble(pos, 0, double(v));
  int rc = paramSlot(pos, is_null, 16);
  if (rc) return rc > 0 ? 0 : rc;
  int i = pos - 1;
  if (formats_[i]) {
    if (types_[i] == kInt4) return setInt(pos, 0, v);
    if (types_[i] == kInt8) return setInt64(pos, 0, v);
    put_be(values_[i], v);
    lengths_[i] = 2;
  } else {
    lengths_[i] = std::snprintf(values_[i], size_t(caps_[i]), "%d", int(v));
  }
  return 0;
}

int DBCursor::setInt64(int pos, int is_null, int64_t v) {
  if (!values_) return QO_INVALID_PARAM_VALUE;
  if (pos >= 1 && pos <= nparams_ && !is_null) {
    int i = pos - 1;
    // A four-byte parameter gets its value through setInt, which writes four bytes; eight would
    // not be accepted for that type.
    if (lengths_[i] == 4 && types_[i] == kInt4) {
      // An id that does not fit must not silently become another id.
      if (v < INT32_MIN || v > INT32_MAX) return QO_INVALID_PARAM_VALUE;
      return setInt(pos, 0, int32_t(v));
    }
    if (floating_param(types_[i])) return setDouble(pos, 0, double(v));
  }
  int rc = paramSlot(pos, is_null, 64);
  if (rc) return rc > 0 ? 0 : rc;
  int i = pos - 1;
  if (formats_[i]) {
    put_be(values_[i], v);
    lengths_[i] = 8;
  } else {
    lengths_[i] = std::snprintf(values_[i], size_t(caps_[i]), "%lld", (long long)v);
  }
  return 0;
}

int DBCursor::setFloat(int pos, int is_null, float v) {
  int rc = paramSlot(pos, is_null, 64);
  if (rc) return rc > 0 ? 0 : rc;
  int i = pos - 1;
  if (formats_[i]) {
    // Only a four-byte parameter takes the float itself. For any other binary type the value is
    // widened to a double, which changes nothing in it.
    if (types_[i] == kFloat4) {
      put_be(values_[i], v);
      lengths_[i] = 4;
    } else {
      put_be(values_[i], double(v));
      lengths_[i] = 8;
    }
  } else {
    lengths_[i] = std::snprintf(values_[i], size_t(caps_[i]), "%f", double(v));
  }
  return 0;
}

int DBCursor::setDouble(int pos, int is_null, double v) {
  // An integer parameter gets the whole part of the number: 7.9 is sent as 7.
  if (!is_null && values_ && pos >= 1 && pos <= nparams_ && types_[pos - 1] == kInt8)
    return setInt64(pos, 0, int64_t(v));
  if (!is_null && values_ && pos >= 1 && pos <= nparams_ && formats_[pos - 1] == 0) {
    // Text (numeric): the shortest fraction that keeps every non-zero digit.
    char first[400];
    std::snprintf(first, sizeof first, "%.32lf", v);
    const char* dot = std::strchr(first, '.');
    if (!dot) dot = std::strchr(first, ',');
    int digits = 0;
    if (dot) {
      int last = 0;
      for (int k = 1; dot[k]; ++k)
        if (dot[k] != '0') last = k;
      // The position of the last non-zero digit after the point: 2.5 is first written with 32
      // decimals, gives 1 here and is sent as "2.5", while 3 gives 0 and is sent as "3".
      digits = last;
    }
    char fmt[16];
    std::snprintf(fmt, sizeof fmt, "%s%dlf", "%.", digits);
    char text[400];
    int n = std::snprintf(text, sizeof text, fmt, v);
    int rc = paramSlot(pos, 0, size_t(n) + 1);
    if (rc) return rc;
    std::memcpy(values_[pos - 1], text, size_t(n) + 1);
    lengths_[pos - 1] = n;
    return 0;
  }
  int rc = paramSlot(pos, is_null, 64);
  if (rc) return rc > 0 ? 0 : rc;
  int i = pos - 1;
  if (types_[i] == kFloat4) {
    put_be(values_[i], float(v));
    lengths_[i] = 4;
    return 0;
  }
  put_be(values_[i], v);
  lengths_[i] = 8;
  return 0;
}

// The terminator is stored but not counted in lengths_: a parameter in text format is read up to
// it, one in binary format by its length. A null v binds a NULL even when is_null is 0.
int DBCursor::setString(int pos, int is_null, const char* v) {
  size_t n = v ? std::strlen(v) : 0;
  int rc = paramSlot(pos, is_null || !v, n + 1);
  if (rc) return rc > 0 ? 0 : rc;
  std::memcpy(values_[pos - 1], v, n + 1);
  lengths_[pos - 1] = int(n);
  return 0;
}

int DBCursor::setWString(int pos, int is_null, const VYRWCHAR* v) {
  if (is_null || !v) return setString(pos, 1, nullptr);
  return setString(pos, 0, vyr::core::narrow(v).c_str());
}

int DBCursor::setDate(int pos, int is_null, const PgTime* t) {
  if (is_null || !t) {
    int rc = paramSlot(pos, 1, 0);
    return rc > 0 ? 0 : rc;
  }
  double secs;
  // Milliseconds are passed as 0, so a date is bound to whole seconds; setTimestamp is the way to
  // keep the fraction.
  if (db_timestamp_to_float8(t, 0, &secs) != 0) return QO_INVALID_PARAM_VALUE;
  int rc = paramSlot(pos, 0, 64);
  if (rc) return rc;
  int i = pos - 1;
  if (formats_[i]) {
    // Servers with integer timestamps take microseconds, others a double of seconds: one second
    // past the epoch goes out as 1000000 or as 1.0.
    if (inst_ && inst_->integer_datetimes)
      put_be(values_[i], int64_t(std::llround(secs)) * 1000000LL);
    else
      put_be(values_[i], secs);
    lengths_[i] = 8;
  } else {
    lengths_[i] = std::snprintf(values_[i], size_t(caps_[i]), "%d-%d-%d %d:%d:%d.0", t->tm_year + 1900,
                                t->tm_mon + 1, t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec);
  }
  return 0;
}

int DBCursor::setTimestamp(int pos, int is_null, const PgTime* t) {
  if (is_null || !t) {
    int rc = paramSlot(pos, 1, 0);
    return rc > 0 ? 0 : rc;
  }
  int64_t us = 0;
  double secs = 0;
  // Without an instance the integer form is assumed. The choice also decides on the conversion, so
  // only one of `us` and `secs` is filled in.
  bool integer = !inst_ || inst_->integer_datetimes;
  if ((integer ? db_timestamp_to_int8(t, &us) : db_timestamp_to_float8(t, t->msec, &secs)) != 0)
    return QO_INVALID_PARAM_VALUE;
  int rc = paramSlot(pos, 0, 64);
  if (rc) return rc;
  int i = pos - 1;
  if (formats_[i]) {
    if (integer)
      put_be(values_[i], us);
    else
      put_be(values_[i], secs);
    lengths_[i] = 8;
  } else {
    lengths_[i] = std::snprintf(values_[i], size_t(caps_[i]), "%d-%d-%d %d:%d:%d.%d", t->tm_year + 1900,
                                t->tm_mon + 1, t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec, t->msec);
  }
  return 0;
}

int DBCursor::setNClob(int pos, int is_null, std::u16string_view v) {
  if (is_null) return setString(pos, 1, nullptr);
  const std::string u = vyr::core::narrow(v);
  int rc = paramSlot(pos, 0, u.size() + 1);
  if (rc) return rc;
  std::memcpy(values_[pos - 1], u.c_str(), u.size() + 1);
  // The binary form of text is its plain bytes. With the format set to binary, the length and not
  // the terminator ends the value.
  formats_[pos - 1] = 1;
  lengths_[pos - 1] = int(u.size());
  return 0;
}

int DBCursor::setBlob(int pos, int is_null, std::span<const unsigned char> v) {
  if (is_null) return setString(pos, 1, nullptr);
  if (v.size() > size_t(INT32_MAX)) return QO_INVALID_PARAM_VALUE;
  size_t n = v.size();
  // An empty value still gets one byte of buffer, because a null pointer would make it a NULL.
  int rc = paramSlot(pos, 0, n ? n : 1);
  if (rc) return rc;
  if (n) std::memcpy(values_[pos - 1], v.data(), n);
  formats_[pos - 1] = 1;
  lengths_[pos - 1] = int(n);
  return 0;
}

int DBCursor::setRaster(int pos, int is_null, const ST_RASTER_VALUE* v) {
  if (is_null || !v) return setString(pos, 1, nullptr);
  int rc = paramSlot(pos, 0, 1);
  if (rc) return rc;
  int32_t size = 0;
  // The helper writes through the pointers to the buffer and its capacity, so it can enlarge the
  // slot that paramSlot began with one byte.
  rc = db_st_raster_to_binary(v, &values_[pos - 1], &caps_[pos - 1], &size);
  if (!values_[pos - 1]) return QO_OUT_OF_MEMORY;
  if (rc) return rc;
  formats_[pos - 1] = 1;
  lengths_[pos - 1] = size;
  return 0;
}

// ---- columns -------------------------------------------------------------------------

bool DBCursor::cellAt(int col, int* ind, Cell& cell) {
  // False means that there is no such cell: no result, a column out of range or no current row. A
  // NULL answers true with cell.v null and *ind set to 1, so callers test both.
  if (ind) *ind = 0;
  cell = Cell{};
  if (!res_ || col < 1 || col > PQnfields(res_) || current_row_ >= PQntuples(res_)) return false;
  int c = col - 1;
  if (PQgetisnull(res_, current_row_, c)) {
    if (ind) *ind = 1;
    return true;
  }
  // The pointer leads into the result and holds only until that result is cleared, for instance by
  // the next batch.
  cell.v = PQgetvalue(res_, current_row_, c);
  cell.len = PQgetlength(res_, current_row_, c);
  cell.type = PQftype(res_, c);
  cell.binary = PQfformat(res_, c);
  return true;
}

// Reads any cell as an integer. Binary floating types go through floatingValue, which sends only
// other types back here, so the two cannot call each other endlessly. Fractions are cut off and a
// NULL gives 0.
int DBCursor::integerValue(int col, int* ind, int64_t* out) {
  Cell c;
  *out = 0;
  if (!cellAt(col, ind, c)) return QO_INVALID_PARAM_VALUE;
  if (!c.v) return 0;
  bool floating = c.type == kFloat4 || c.type == kFloat8 || c.type == kNumeric;
  if (floating && c.binary) {
    double d;
    int rc = floatingValue(col, ind, &d);
    *out = int64_t(d);
    return rc;
  }
  if (!c.binary) {
    if (c.type == kBool)
      *out = (c.v[0] == 't' || c.v[0] == 'T' || c.v[0] == '1') ? 1 : 0;
    else if (floating)
      *out = int64_t(std::strtod(c.v, nullptr));
    else
      *out = std::strtoll(c.v, nullptr, 10);
    return 0;
  }
  // The width decides, not the type, so types not named here still give a number if they have 1,
  // 2, 4 or 8 bytes. Other lengths leave 0.
  if (c.type == kBool || c.len == 1) *out = (unsigned char)c.v[0];
  else if (c.len == 2) *out = get_be<int16_t>(c.v);
  else if (c.len == 4) *out = get_be<int32_t>(c.v);
  else if (c.len == 8) *out = get_be<int64_t>(c.v);
  return 0;
}

// The counterpart of integerValue: numeric, float4 and float8 are decoded here, and other binary
// cells are read as integers and converted. A NULL gives 0.
int DBCursor::floatingValue(int col, int* ind, double* out) {
  Cell c;
  *out = 0;
  if (!cellAt(col, ind, c)) return QO_INVALID_PARAM_VALUE;
  if (!c.v) return 0;
  if (!c.binary) {
    *out = std::strtod(c.v, nullptr);
    return 0;
  }
  switch (c.type) {
    case kNumeric: return db_numeric_wire_to_double((const unsigned char*)c.v, size_t(c.len), out);
    case kFloat4: *out = get_be<float>(c.v); return 0;
    case kFloat8: *out = get_be<double>(c.v); return 0;
    default: {
      int64_t i;
      int rc = integerValue(col, ind, &i);
      *out = double(i);
      return rc;
    }
  }
}

template <typename T>
int DBCursor::readAs(int col, int* ind, T* v) {
  // Under the face's rules a NULL leaves *v alone.
  if constexpr (std::is_floating_point_v<T>) {
    double x;
    int rc = floatingValue(col, ind, &x);
    if (v && !(face_rules_ && ind && *ind)) *v = T(x);
    return rc;
  } else {
    int64_t x;
    int rc = integerValue(col, ind, &x);
    if (v && !(face_rules_ && ind && *ind)) *v = T(x);
    return rc;
  }
}

int DBCursor::getShort(int col, int* ind, int16_t* v) { return readAs(col, ind, v); }
int DBCursor::getInt(int col, int* ind, int32_t* v) { return readAs(col, ind, v); }
int DBCursor::getUInt(int col, int* ind, uint32_t* v) { return readAs(col, ind, v); }
int DBCursor::getInt64(int col, int* ind, int64_t* v) { return readAs(col, ind, v); }
int DBCursor::getFloat(int col, int* ind, float* v) { return readAs(col, ind, v); }
int DBCursor::getDouble(int col, int* ind, double* v) { return readAs(col, ind, v); }

int DBCursor::getString(int col, int* ind, char* buf, size_t cap) {
  Cell c;
  if (!cellAt(col, ind, c)) return QO_INVALID_PARAM_VALUE;
  if (!c.v || !buf || cap == 0) return 0;
  // Longer values are cut to fit and always terminated: "hello" with a cap of 4 gives "hel".
  // getLength tells the full length. For a NULL the buffer is left alone.
  size_t n = size_t(c.len) < cap - 1 ? size_t(c.len) : cap - 1;
  std::memcpy(buf, c.v, n);
  buf[n] = 0;
  return 0;
}

int DBCursor::getWString(int col, int* ind, VYRWCHAR* buf, size_t cap) {
  Cell c;
  if (!cellAt(col, ind, c)) return QO_INVALID_PARAM_VALUE;
  if (!c.v || !buf || cap == 0) return 0;
  // UTF-8 needs at least one byte for each UTF-16 unit, so the byte length plus a terminator is a
  // sufficient limit for the converted text.
  size_t most = size_t(c.len) + 1 < cap ? size_t(c.len) + 1 : cap;
  wcopy_utf8(buf, most, std::string_view(c.v, size_t(c.len)));
  return 0;
}

int DBCursor::timeValue(int col, int* ind, PgTime* t, bool with_msec) {
  Cell c;
  if (!cellAt(col, ind, c)) return QO_INVALID_PARAM_VALUE;
  if (!c.v || !t) return 0;
  if (!c.binary)
    return with_msec ? db_parse_timestamp_text(c.v, t) : db_parse_date_text(c.v, t);
  bool integer = !inst_ || inst_->integer_datetimes;
  // A date arrives as four bytes of days, which become microseconds: day 1 is 86400000000, the
  // start of 2000-01-02.
  if (c.type == kDate && c.len == 4)  // days since 2000-01-01
    return db_timestamp_from_int8(int64_t(get_be<int32_t>(c.v)) * 86400000000LL, t);
  if (c.len < 8) return QO_DB_IO_ERROR;
  int rc;
  if (integer) {
    int64_t us = get_be<int64_t>(c.v);
    if (with_msec) return db_timestamp_from_int8(us, t);
    // Without milliseconds the fraction is cut off first: 86400500000 microseconds become 86400
    // seconds, so nothing can be rounded up into the next second.
    rc = db_timestamp_from_float8(double(us / 1000000), t, nullptr);
    t->msec = 0;
    return rc;
  }
  int32_t ms = 0;
  rc = db_timestamp_from_float8(get_be<double>(c.v), t, &ms);
  t->msec = with_msec ? ms : 0;
  return rc;
}

int DBCursor::getDate(int col, int* ind, PgTime* t) { return timeValue(col, ind, t, false); }

int DBCursor::getTimestamp(int col, int* ind, PgTime* t) { return timeValue(col, ind, t, true); }

int DBCursor::getLength(int col, int* ind, int32_t* len) {
  Cell c;
  if (!cellAt(col, ind, c)) return QO_INVALID_PARAM_VALUE;
  // Counted in bytes of the form the server sent, binary or text, and not in characters; a NULL
  // has length 0.
  if (len) *len = c.v ? c.len : 0;
  return 0;
}

// The rest of a value from the column's read offset, at most `most` bytes (0: all);
// advances the offset. Null when the value is NULL.
const char* DBCursor::nextPiece(int col, int* ind, int32_t most, int32_t* piece, bool whole_chars) {
  Cell c;
  *piece = 0;
  if (!cellAt(col, ind, c) || !c.v || !read_offsets_) return nullptr;
  // Held by reference, so the advance at the end is kept for the next call. Ten bytes read at most
  // four at a time come as 4, 4 and 2, then as 0. Fetching a row sets the offsets back.
  int32_t& off = read_offsets_[col - 1];
  int32_t rest = c.len - off;
  if (rest < 0) rest = 0;
  if (most > 0 && rest > most) rest = most;
  // Text pieces never split a multi-byte character.
  if (whole_chars)
    while (rest > 0 && off + rest < c.len && ((unsigned char)c.v[off + rest] & 0xC0) == 0x80) --rest;
  const char* start = c.v + off;
  off += rest;
  *piece = rest;
  return start;
}

// The offset advances by the whole piece even when dst is null. A NULL and an exhausted value both
// give length 0; *ind tells them apart.
int DBCursor::getBlobSegment(int col, int32_t most, int* ind, int32_t* len, unsigned char* dst) {
  int32_t n = 0;
  const char* p = nextPiece(col, ind, most, &n, false);
  if (p && dst && n) std::memcpy(dst, p, size_t(n));
  if (len) *len = n;
  return 0;
}

int DBCursor::getClobSegment(int col, int32_t dst_bytes, int* ind, int32_t* len, VYRWCHAR* dst) {
  int32_t n = 0;
  // Half of dst_bytes is used as a limit in UTF-8 bytes: 20 allow 10 bytes, which make at most 10
  // UTF-16 units or 20 bytes, so the piece fits. A limit of 0 asks for all the rest.
  const char* p = nextPiece(col, ind, dst_bytes > 0 ? dst_bytes / 2 : 0, &n, true);
  std::u16string w = p ? from_utf8(std::string(p, size_t(n))) : std::u16string();
  if (dst)
    for (size_t k = 0; k < w.size(); ++k) dst[k] = w[k];
  if (len) *len = int32_t(w.size() * 2);
  return 0;
}

int DBCursor::getBlob(int col, int* ind, PgBytes* buf, int32_t* len) {
  Cell c;
  if (len) *len = 0;
  if (!cellAt(col, ind, c)) return -1;
  if (!c.v || !buf) return 0;
  // The buffer is enlarged when too small and never shrunk. buf->length is its capacity and may
  // exceed the value, whose size is in *len. If memory runs out, the old buffer is still the
  // caller's.
  if (c.len > buf->length || !buf->data) {
    auto* p = static_cast<unsigned char*>(std::realloc(buf->data, size_t(c.len ? c.len : 1)));
    if (!p) return QO_OUT_OF_MEMORY;
    buf->data = p;
    buf->length = c.len;
  }
  if (c.len) std::memcpy(buf->data, c.v, size_t(c.len));
  if (len) *len = c.len;
  return 0;
}

// Answers -1 when there is no such cell. A NULL answers 0 and leaves *v as it was, so *ind has to
// be looked at before the raster is used.
int DBCursor::getRaster(int col, int* ind, ST_RASTER_VALUE* v) {
  Cell c;
  if (!cellAt(col, ind, c)) return -1;
  if (!c.v || !v) return 0;
  return db_st_raster_from_binary(reinterpret_cast<const unsigned char*>(c.v), c.len, v);
}

}  // namespace vyr::pg
