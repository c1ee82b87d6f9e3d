#include "statement/pg_throwing_statement.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <libpq-fe.h>

#include "raster/pg_pixel_block.h"
#include "statement/pg_renumber.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"

namespace vyr::pg {

namespace {

constexpr uint32_t kInt4Oid = 23, kInt8Oid = 20, kFloat8Oid = 701, kVarcharOid = 1043;
// Lengths, formats, types (4 bytes each), value pointer, and the three value areas.
constexpr size_t kEntryBytes = 40;
static_assert(3 * 4 + sizeof(char*) + 4 + 8 + 8 == kEntryBytes);

std::atomic<uint32_t> g_statement_counter{0};

uint32_t be32(uint32_t v) { return __builtin_bswap32(v); }
uint64_t be64(uint64_t v) { return __builtin_bswap64(v); }

void run_discard(PGconn* conn, const char* sql) {
  if (conn) PQclear(PQexec(conn, sql));
}

}  // namespace

void db_pg_print_error(DB_INSTANCE* inst, const char* name, const char* sqlstate, const char* message) {
  log_print(inst, 0, "\nError: %s\n       SQL state (%s)\n       %s\n", name ? name : "", sqlstate ? sqlstate : "",
            message ? message : "");
}

void VyrPGError::print(const char* name) const {
  db_pg_print_error(instance, name, error.sqlstate, error.message);
}

PgThrowingStatement::PgThrowingStatement(DB_INSTANCE* inst) : inst_(inst), conn_(inst ? inst->current : nullptr) {}

PgThrowingStatement::~PgThrowingStatement() {
  deallocate();
  if (res_) PQclear(res_);
  freeParams();
  std::free(text_buf_);
}

void PgThrowingStatement::deallocate() {
  if (!name_[0]) return;
  char sql[160];
  std::snprintf(sql, sizeof sql, "DEALLOCATE \"%s\"", name_);
  db_pipeline_settle(inst_, conn_);
  db_trans_note_work(inst_, conn_);
  run_discard(conn_, sql);
  name_[0] = 0;
}

bool PgThrowingStatement::onSecondaryConnection() const { return inst_ && conn_ && conn_ == inst_->secondary; }

void PgThrowingStatement::useSecondaryConnection() {
  if (!inst_ || db_trans_in_user_transaction(inst_) || onSecondaryConnection()) return;
  deallocate();  // the prepared statement lives on the old connection
  conn_ = inst_->secondary;
  prepared_ = false;
  clearResult(false);
}

const char* PgThrowingStatement::toUtf8(const VYRWCHAR* text) {
  if (!text || !*text) return nullptr;
  std::string utf8;
  utf8 = vyr::core::narrow(text);
  size_t need = wlen(text) * 4 + 2048;
  if (text_cap_ < need || text_cap_ <= utf8.size()) {
    char* grown = static_cast<char*>(std::malloc(need > utf8.size() ? need : utf8.size() + 1));
    if (!grown) throw int(QO_OUT_OF_MEMORY);
    std::free(text_buf_);
    text_buf_ = grown;
    text_cap_ = need > utf8.size() ? need : utf8.size() + 1;
  }
  std::memcpy(text_buf_, utf8.c_str(), utf8.size() + 1);
  return text_buf_;
}

void PgThrowingStatement::setStatement(const VYRWCHAR* sql) {
  // "$n" keeps its number: the value set at n - 1 goes to every "$n" of the text.
  VYRWCHAR* numbered = nullptr;
  int32_t n = 0;
  if (int rc = db_sql_number_parameters(sql, &numbered, &n)) throw int(rc);
  try {
    text_ = toUtf8(numbered);
  } catch (...) {
    std::free(numbered);
    throw;
  }
  std::free(numbered);
  if (n > 0) allocParams(n);
  prepared_ = false;
}

void PgThrowingStatement::setText(const char* utf8, int count) {
  text_ = utf8;
  if (count > 0) allocParams(count);
  prepared_ = false;
}

void PgThrowingStatement::savepoint() {
  if (onSecondaryConnection()) return;
  db_pipeline_settle(inst_, conn_);
  db_trans_note_work(inst_, conn_);
  run_discard(conn_, "SAVEPOINT vyr_savepoint");
}

void PgThrowingStatement::clearResult(bool with_savepoint) {
  if (res_) PQclear(res_);
  res_ = nullptr;
  if (with_savepoint) savepoint();
}

const DB_PG_ERROR& PgThrowingStatement::getError() {
  last_error_ = db_pg_error_make(res_ ? int32_t(PQresultStatus(res_)) : -1, nullptr);
  if (res_) {
    const char* state = PQresultErrorField(res_, PG_DIAG_SQLSTATE);
    if (state && std::strlen(state) < 256) std::strcpy(last_error_.sqlstate, state);
    const char* msg = PQresultErrorField(res_, PG_DIAG_MESSAGE_PRIMARY);
    if (msg) std::snprintf(last_error_.message, sizeof last_error_.message, "%s", msg);
  } else if (conn_) {
    std::snprintf(last_error_.message, sizeof last_error_.message, "%s", PQerrorMessage(conn_));
  }
  return last_error_;
}

void PgThrowingStatement::checkResult(bool with_savepoint) {
  bool use_savepoint = with_savepoint && !onSecondaryConnection();
  ExecStatusType st = res_ ? PQresultStatus(res_) : PGRES_FATAL_ERROR;
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
    getError();
    clearResult(false);
    // Undo only the failed statement: the caller's transaction stays usable.
    if (use_savepoint) run_discard(conn_, "ROLLBACK TO SAVEPOINT vyr_savepoint");
    throw VyrPGError(inst_, last_error_, QO_DB_IO_ERROR);
  }
  if (use_savepoint) run_discard(conn_, "RELEASE SAVEPOINT vyr_savepoint");
  current_row_ = 0;
}

void PgThrowingStatement::makeStatementName() {
  uint32_t counter = g_statement_counter.fetch_add(1);
  std::snprintf(name_, sizeof name_, "vyr.%x.%x:%016x", uint32_t(std::time(nullptr)), counter,
                uint32_t(reinterpret_cast<uintptr_t>(this)));
}

void PgThrowingStatement::execute() {
  if (!conn_) throw int(QO_INVALID_POINTER);
  if (count_ > 0) {
    if (!prepared_) {
      deallocate();
      makeStatementName();
      savepoint();
      clearResult(false);
      db_pipeline_settle(inst_, conn_);
      db_trans_note_work(inst_, conn_);
      res_ = PQprepare(conn_, name_, text_ ? text_ : "", count_, types_);
      if (!res_ || PQresultStatus(res_) != PGRES_COMMAND_OK) name_[0] = 0;
      checkResult(true);
      prepared_ = true;
    }
    savepoint();
    clearResult(false);
    db_pipeline_settle(inst_, conn_);
    db_trans_note_work(inst_, conn_);
    res_ = PQexecPrepared(conn_, name_, count_, values_, lengths_, formats_, 1);
  } else {
    savepoint();
    clearResult(false);
    db_pipeline_settle(inst_, conn_);
    db_trans_note_work(inst_, conn_);
    res_ = PQexecParams(conn_, text_ ? text_ : "", 0, nullptr, nullptr, nullptr, nullptr, 1);
  }
  checkResult(true);
}

void PgThrowingStatement::executeQuery(const char* utf8) {
  if (!utf8 || !*utf8) return;
  if (!conn_) throw int(QO_INVALID_POINTER);
  clearResult(true);
  db_pipeline_settle(inst_, conn_);
  db_trans_note_work(inst_, conn_);
  res_ = PQexecParams(conn_, utf8, 0, nullptr, nullptr, nullptr, nullptr, 1);
  checkResult(true);
}

void PgThrowingStatement::executeQueryText(const VYRWCHAR* text) { executeQuery(toUtf8(text)); }

void PgThrowingStatement::executeImmediate(const char* utf8) {
  if (!utf8 || !*utf8) return;
  if (!conn_) throw int(QO_INVALID_POINTER);
  clearResult(false);
  db_pipeline_settle(inst_, conn_);
  db_trans_note_work(inst_, conn_);
  res_ = PQexec(conn_, utf8);
  checkResult(false);
}

void PgThrowingStatement::commit() {
  if (!conn_) throw int(QO_INVALID_POINTER);
  clearResult(false);
  // Rows held back for this transaction go in it, as with every commit.
  if (int rc = db_pending_send(inst_)) throw int(rc);
  // An end sent ahead is answered first, so that its failure is logged, not discarded.
  db_pipeline_settle(inst_, conn_);
  res_ = PQexec(conn_, "COMMIT; BEGIN");
  checkResult(false);
}

void PgThrowingStatement::executeAndCommit(int flag) {
  execute();
  if (flag == 1) commit();
}

void PgThrowingStatement::reset() {
  clearResult(false);
  freeParams();
  text_ = nullptr;
}

void PgThrowingStatement::allocParams(int count) {
  if (count < 0) throw int(QO_INVALID_PARAM_VALUE);
  if (capacity_ < count) {
    freeParams();
    size_t entries = 4 * size_t(count) + 32;
    block_ = static_cast<unsigned char*>(std::calloc(entries, kEntryBytes));
    if (!block_) throw int(QO_OUT_OF_MEMORY);
    capacity_ = int(entries);
  } else if (block_) {
    std::memset(block_, 0, size_t(capacity_) * kEntryBytes);
  }
  count_ = count;
  size_t c = size_t(capacity_);
  unsigned char* p = block_;
  values_ = reinterpret_cast<const char**>(p);  // pointers first for their alignment
  p += c * sizeof(char*);
  int64s_ = reinterpret_cast<int64_t*>(p);
  p += c * 8;
  doubles_ = reinterpret_cast<double*>(p);
  p += c * 8;
  lengths_ = reinterpret_cast<int32_t*>(p);
  p += c * 4;
  formats_ = reinterpret_cast<int32_t*>(p);
  p += c * 4;
  types_ = reinterpret_cast<uint32_t*>(p);
  p += c * 4;
  ints_ = reinterpret_cast<int32_t*>(p);
}

void PgThrowingStatement::freeParams() {
  if (capacity_ > 0) std::free(block_);
  block_ = nullptr;
  capacity_ = 0;
  count_ = 0;
  values_ = nullptr;
  lengths_ = formats_ = ints_ = nullptr;
  types_ = nullptr;
  int64s_ = nullptr;
  doubles_ = nullptr;
}

void PgThrowingStatement::param(int i, uint32_t oid, const char* value, int32_t length) {
  if (i < 0 || i >= count_) throw int(QO_INVALID_PARAM_VALUE);
  types_[i] = oid;
  formats_[i] = 1;
  values_[i] = value;
  lengths_[i] = value ? length : 0;
}

void PgThrowingStatement::setInt(int i, int32_t value, int is_null) {
  if (i < 0 || i >= count_) throw int(QO_INVALID_PARAM_VALUE);
  ints_[i] = int32_t(be32(uint32_t(value)));
  param(i, kInt4Oid, is_null ? nullptr : reinterpret_cast<const char*>(&ints_[i]), 4);
}

void PgThrowingStatement::setInt64(int i, int64_t value, int is_null) {
  if (i < 0 || i >= count_) throw int(QO_INVALID_PARAM_VALUE);
  int64s_[i] = int64_t(be64(uint64_t(value)));
  param(i, kInt8Oid, is_null ? nullptr : reinterpret_cast<const char*>(&int64s_[i]), 8);
}

void PgThrowingStatement::setDouble(int i, double value) {
  if (i < 0 || i >= count_) throw int(QO_INVALID_PARAM_VALUE);
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  bits = be64(bits);
  std::memcpy(&doubles_[i], &bits, 8);
  param(i, kFloat8Oid, reinterpret_cast<const char*>(&doubles_[i]), 8);
}

void PgThrowingStatement::setBytes(int i, const void* data, int32_t length, uint32_t type_oid) {
  param(i, type_oid, static_cast<const char*>(data), length);
}

void PgThrowingStatement::setString(int i, const char* text) {
  param(i, kVarcharOid, text, text ? int32_t(std::strlen(text)) : 0);
}

void PgThrowingStatement::setWString(int i, const VYRWCHAR* text) {
  if (!text || !*text) {
    param(i, kVarcharOid, nullptr, 0);
    return;
  }
  std::string utf8;
  utf8 = vyr::core::narrow(text);
  std::unique_ptr<char[]> copy(new (std::nothrow) char[utf8.size() + 1]);
  if (!copy) throw int(QO_OUT_OF_MEMORY);
  std::memcpy(copy.get(), utf8.c_str(), utf8.size() + 1);
  param(i, kVarcharOid, copy.get(), int32_t(utf8.size()));
  scratch_.push_back(std::move(copy));
}

int PgThrowingStatement::getRowCount() const { return res_ ? PQntuples(res_) : 0; }

bool PgThrowingStatement::isNull(int i) const {
  return !res_ || current_row_ >= PQntuples(res_) || i < 0 || i >= PQnfields(res_) ||
         PQgetisnull(res_, current_row_, i);
}

int32_t PgThrowingStatement::getInt(int i) const {
  if (isNull(i) || PQgetlength(res_, current_row_, i) < 4) return 0;
  uint32_t v;
  std::memcpy(&v, PQgetvalue(res_, current_row_, i), 4);
  return int32_t(be32(v));
}

int32_t PgThrowingStatement::getIntOr(int i, int32_t* out, int32_t fallback) const {
  int32_t v = isNull(i) ? fallback : getInt(i);
  if (out) *out = v;
  return v;
}

int64_t PgThrowingStatement::getInt64(int i) const {
  if (isNull(i) || PQgetlength(res_, current_row_, i) < 8) return 0;
  uint64_t v;
  std::memcpy(&v, PQgetvalue(res_, current_row_, i), 8);
  return int64_t(be64(v));
}

double PgThrowingStatement::getDouble(int i, double* out) const {
  double d = 0;
  if (!isNull(i) && PQgetlength(res_, current_row_, i) >= 8) {
    uint64_t v;
    std::memcpy(&v, PQgetvalue(res_, current_row_, i), 8);
    v = be64(v);
    std::memcpy(&d, &v, 8);
  }
  if (out) *out = d;
  return d;
}

bool PgThrowingStatement::getWString(int i, VYRWCHAR* buffer, int n) const {
  if (!buffer) throw int(QO_INVALID_POINTER);
  if (n > 0) buffer[0] = 0;
  if (isNull(i)) return false;
  if (n > 0) wcopy_utf8(buffer, size_t(n), std::string_view(PQgetvalue(res_, current_row_, i), size_t(PQgetlength(res_, current_row_, i))));
  return true;
}

bool PgThrowingStatement::getString(int i, char* buffer, int n) const {
  if (!buffer) throw int(QO_INVALID_POINTER);
  if (n > 0) buffer[0] = 0;
  if (isNull(i)) return false;
  int len = PQgetlength(res_, current_row_, i);
  if (len >= n) throw int(-1);
  std::memcpy(buffer, PQgetvalue(res_, current_row_, i), size_t(len));
  buffer[len] = 0;
  return true;
}

bool PgThrowingStatement::getBytes(int i, void* buffer, int32_t* length) const {
  if (!buffer || !length) throw int(QO_INVALID_POINTER);
  if (isNull(i)) {
    *length = 0;
    return false;
  }
  int len = PQgetlength(res_, current_row_, i);
  if (len > *length) throw int(-1);
  std::memcpy(buffer, PQgetvalue(res_, current_row_, i), size_t(len));
  *length = len;
  return true;
}

bool PgThrowingStatement::getPixelBlock(int i, PgPixelBlock* block) const {
  if (!block) throw int(QO_INVALID_POINTER);
  if (isNull(i)) return false;
  int rc = db_pixel_block_deserialize(reinterpret_cast<const unsigned char*>(PQgetvalue(res_, current_row_, i)),
                                      size_t(PQgetlength(res_, current_row_, i)), block);
  if (rc != 0) throw int(rc);
  return true;
}

const unsigned char* PgThrowingStatement::getBytesInPlace(int i, int32_t* length) const {
  if (!length) throw int(QO_INVALID_POINTER);
  *length = 0;
  if (isNull(i)) return nullptr;
  *length = PQgetlength(res_, current_row_, i);
  return reinterpret_cast<const unsigned char*>(PQgetvalue(res_, current_row_, i));
}

bool PgThrowingStatement::nextRow() {
  int rows = res_ ? PQntuples(res_) : 0;
  if (current_row_ < rows) ++current_row_;
  return current_row_ < rows;
}

}  // namespace vyr::pg
