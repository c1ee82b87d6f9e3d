/*
 * Plays a database from a script, so that code written against the cursor interface runs without a
 * DBMS. A test queues statements, commits and rollbacks with their answers; a cursor from
 * new_cursor() matches what it sends against the front of that queue through take() and then
 * serves rows, outputs and errors out of the matched entry. Differences are gathered as faults in
 * the script and turn into test failures when it is destroyed, unless take_faults() has collected
 * them before. The cursors hold a reference to the script and pointers into it, so the script must
 * outlive them.
 */
#include "vyr/testing/scripted_cursor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <gtest/gtest.h>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::testing {

using vyr::common::CursorError;
using vyr::common::CursorParam;
using vyr::common::CursorRole;
using vyr::common::CursorTime;
using vyr::common::kCursorNull;

// ---- values ------------------------------------------------------------------------

ScriptValue ScriptValue::of_bytes(std::vector<unsigned char> v) {
  ScriptValue s;
  s.kind = Kind::kBytes;
  s.bytes = std::move(v);
  return s;
}

ScriptValue ScriptValue::of_date(const CursorTime& v) {
  ScriptValue s;
  s.kind = Kind::kDate;
  s.date = v;
  return s;
}

// Kinds must agree before values are compared, so an integer 1 does not equal a double 1.0.
// Doubles are compared exactly, with no tolerance.
bool ScriptValue::operator==(const ScriptValue& o) const {
  if (kind != o.kind) return false;
  switch (kind) {
    case Kind::kNull: return true;
    case Kind::kInt: return integer == o.integer;
    case Kind::kDouble: return real == o.real;
    case Kind::kText: return text == o.text;
    case Kind::kBytes: return bytes == o.bytes;
    case Kind::kDate:
      return date.tm_year == o.date.tm_year && date.tm_mon == o.date.tm_mon && date.tm_mday == o.date.tm_mday &&
             date.tm_hour == o.date.tm_hour && date.tm_min == o.date.tm_min && date.tm_sec == o.date.tm_sec &&
             date.msec == o.date.msec;
  }
  return false;
}

// The text is for fault messages. Bytes show as their count alone and doubles with six decimals,
// so two unequal values can print alike.
std::string ScriptValue::show() const {
  switch (kind) {
    case Kind::kNull: return "NULL";
    case Kind::kInt: return std::to_string(integer);
    case Kind::kDouble: return std::to_string(real);
    case Kind::kText: return "'" + vyr::core::narrow(text) + "'";
    case Kind::kBytes: return std::to_string(bytes.size()) + " bytes";
    case Kind::kDate: {
      char b[48];
      // The C calendar fields count years from 1900 and months from 0: tm_year 126 with tm_mon 0
      // prints as 2026-01.
      std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d.%03d", date.tm_year + 1900, date.tm_mon + 1,
                    date.tm_mday, date.tm_hour, date.tm_min, date.tm_sec, date.msec);
      return b;
    }
  }
  return "?";
}

// ---- statements --------------------------------------------------------------------

ScriptedStatement& ScriptedStatement::column(const char16_t* name, int32_t type, int32_t size) {
  DB_COLUMN_DEF d{};
  const size_t n = std::char_traits<char16_t>::length(name);
  // A longer name is cut to leave one unit for the terminator, which the zeroed d already holds.
  const size_t most = n < DB_COLUMN_NAME_LEN - 1 ? n : DB_COLUMN_NAME_LEN - 1;
  std::memcpy(d.name, name, most * sizeof(char16_t));
  d.type = type;
  d.size = size;
  d.nullable = 1;
  columns_.push_back(d);
  // Declaring a column makes the statement a query: run() then answers QO_NO_MORE_ROWS if no rows
  // are scripted, where a statement without a result answers 0.
  result_ = true;
  return *this;
}

// The code has to be non-zero to count, since run() and end() take 0 for success. A null sqlstate
// leaves the field as clear() left it.
ScriptedStatement& ScriptedStatement::fails(int32_t code, const char* sqlstate, int32_t native,
                                            std::u16string message) {
  error_.clear();
  error_.code = code;
  if (sqlstate) std::snprintf(error_.sqlstate, sizeof error_.sqlstate, "%s", sqlstate);
  error_.native = native;
  error_.message = std::move(message);
  return *this;
}

// Positions start at 1 and may be given in any order: output(3, v) on an empty list makes three
// entries and leaves the first two as default values. A position below 1 is ignored.
ScriptedStatement& ScriptedStatement::output(int pos, ScriptValue v) {
  if (pos >= 1) {
    if (outputs_.size() < size_t(pos)) outputs_.resize(size_t(pos));
    outputs_[size_t(pos) - 1] = std::move(v);
  }
  return *this;
}

namespace {

const char* role_name(CursorRole r) {
  switch (r) {
    case CursorRole::kPrimary: return "primary";
    case CursorRole::kPooledDefault: return "pooled";
    case CursorRole::kOwnTransaction: return "own transaction";
    case CursorRole::kAutocommit: return "autocommit";
    case CursorRole::kPrimaryKeyset: return "primary keyset";
    case CursorRole::kAutonomous: return "autonomous";
    case CursorRole::kTrace: return "trace";
    case CursorRole::kPrimaryDefault: return "primary default";
    case CursorRole::kForwardOnly: return "forward only";
  }
  return "?";
}

std::string describe(ScriptedStatement::Kind kind, const std::u16string& sql, CursorRole role) {
  switch (kind) {
    case ScriptedStatement::Kind::kCommit: return std::string("COMMIT (") + role_name(role) + ")";
    case ScriptedStatement::Kind::kRollback: return std::string("ROLLBACK (") + role_name(role) + ")";
    case ScriptedStatement::Kind::kStatement: break;
  }
  return "\"" + vyr::core::narrow(sql) + "\" (" + role_name(role) + ")";
}

}  // namespace

// ---- the script --------------------------------------------------------------------

CursorScript::~CursorScript() {
  // Reports what the test has not collected itself, including expectations that were not sent, so
  // a forgotten statement fails the test without an explicit check.
  for (const std::string& f : take_faults()) ADD_FAILURE() << f;
}

// The reference is to the queued entry, for chaining the answer onto it. Finish that before the
// statement is sent, because take() moves the entry out and pops it.
ScriptedStatement& CursorScript::expect(std::u16string sql, CursorRole role) {
  queue_.emplace_back();
  queue_.back().sql = std::move(sql);
  queue_.back().role_ = role;
  return queue_.back();
}

void CursorScript::expect_commit(CursorRole role) {
  queue_.emplace_back();
  queue_.back().kind = ScriptedStatement::Kind::kCommit;
  queue_.back().role_ = role;
}

void CursorScript::expect_rollback(CursorRole role) {
  queue_.emplace_back();
  queue_.back().kind = ScriptedStatement::Kind::kRollback;
  queue_.back().role_ = role;
}

// Empties both the faults and the queue, so a second call, or the destructor after it, reports
// nothing twice. Mismatches come first, then the unsent expectations in script order.
std::vector<std::string> CursorScript::take_faults() {
  std::vector<std::string> out = std::move(faults_);
  faults_.clear();
  for (const ScriptedStatement& s : queue_) out.push_back("never sent: " + describe(s.kind, s.sql, s.role_));
  queue_.clear();
  return out;
}

// On a mismatch the front entry stays queued, so the expected statement can still match later and
// one stray statement does not shift the rest of the script. The SQL text counts for statements
// alone; end() passes an empty one. The returned pointer is into sent_ and a cursor keeps it while
// other cursors may send more, so entries of sent_ must keep their address when it grows.
const ScriptedStatement* CursorScript::take(ScriptedStatement::Kind kind, const std::u16string& sql,
                                            CursorRole role) {
  const std::string got = describe(kind, sql, role);
  if (queue_.empty()) {
    fault("unexpected: " + got + ", nothing more was scripted");
    return nullptr;
  }
  const ScriptedStatement& next = queue_.front();
  if (next.kind != kind || next.role_ != role || (kind == ScriptedStatement::Kind::kStatement && next.sql != sql)) {
    fault("unexpected: " + got + ", the script expected " + describe(next.kind, next.sql, next.role_));
    return nullptr;
  }
  sent_.push_back(std::move(queue_.front()));
  queue_.pop_front();
  return &sent_.back();
}

// Looks at the front without consuming it or recording a fault, because describing a statement
// before it runs does not send it.
const ScriptedStatement* CursorScript::peek(const std::u16string& sql, CursorRole role) const {
  if (queue_.empty()) return nullptr;
  const ScriptedStatement& next = queue_.front();
  if (next.kind != ScriptedStatement::Kind::kStatement || next.sql != sql || next.role_ != role) return nullptr;
  return &next;
}

// ---- the cursor --------------------------------------------------------------------

namespace {

// Moves from prepared, with marker values gathered in rows_, to executed, with answer_ pointing at
// the matched script entry. Misuse by the caller, such as a bad position, comes back as an error
// code through usage() and is not a script fault; a statement that differs from the script is
// both.
class ScriptedCursor final : public vyr::common::Cursor {
 public:
  explicit ScriptedCursor(CursorScript& script) : script_(script) {}

  // Unlike close(), this also forgets the role and that the cursor was used, so commit() and
  // rollback() are refused until the next prepare or executeImmediate(). After a plain close()
  // they still go out under the last role.
  int reset() override {
    close();
    role_ = CursorRole::kPrimary;
    used_ = false;
    return 0;
  }
  void close() override {
    prepared_ = false;
    sql_.clear();
    markers_.clear();
    rows_.clear();
    answer_ = nullptr;
    row_ = 0;
    state_ = 0;
  }

  int prepare(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql, CursorRole role) override {
    return prepareWithParams(inst, stream, sql, {}, role);
  }
  // The number of markers comes from params, not from the SQL text, so a statement prepared
  // through prepare() accepts no values.
  int prepareWithParams(DB_INSTANCE*, DB_STREAM*, std::u16string_view sql, std::span<const CursorParam> params,
                        CursorRole role) override {
    close();
    error_.clear();
    sql_ = std::u16string(sql);
    role_ = role;
    used_ = true;
    markers_.assign(params.size(), Marker{});
    // There is one parameter row from the start, and rows_ stays non-empty while prepared: set()
    // writes to its last row and nextParamRow() copies it.
    rows_.assign(1, ScriptRow(params.size()));
    prepared_ = true;
    state_ = 2;
    return 0;
  }
  // Output-only markers are exempt from the check in executeCount() and from the comparison in
  // checkBinds(); input-output ones still need a value.
  int prepareCall(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql, std::span<const CursorParam> params,
                  bool, CursorRole role) override {
    int rc = prepareWithParams(inst, stream, sql, params, role);
    // Output-only parameters take no value.
    for (size_t i = 0; i < params.size(); ++i)
      if (params[i].direction == vyr::common::ParamDirection::kOutput) markers_[i].output_only = true;
    return rc;
  }
  // Leaves prepared_ false with no markers or rows, so a following executeCount() is refused and
  // the script entry must have no values.
  int executeImmediate(DB_INSTANCE*, DB_STREAM*, std::u16string_view sql) override {
    close();
    error_.clear();
    used_ = true;
    sql_ = std::u16string(sql);
    role_ = CursorRole::kPrimary;
    return run();
  }

  int executeCount(int32_t* rows_affected) override {
    if (rows_affected) *rows_affected = 0;
    if (!prepared_) return usage(QO_OPERATION_NOT_AVAILABLE, u"nothing prepared");
    // The flag belongs to the marker, not to a row: a value set in the first parameter row is
    // copied into later ones and counts for them too.
    for (size_t i = 0; i < markers_.size(); ++i)
      if (!markers_[i].set && !markers_[i].output_only)
        return usage(QO_INVALID_PARAM_VALUE, u"marker " + vyr::core::widen(std::to_string(i + 1)) + u" is not set");
    int rc = run();
    if (rows_affected && answer_) *rows_affected = answer_->affected_;
    // Values stay set for the next execution, as one row.
    rows_.erase(rows_.begin(), rows_.end() - 1);
    return rc;
  }
  int executeRowset(int32_t) override { return executeCount(nullptr); }
  // Execution already stands on the first row, so fetch() moves to the second. With two rows, the
  // first call returns 0, the second QO_NO_MORE_ROWS, and further calls stay past the end. The
  // piecewise read offsets restart because they belong to the row just left.
  int fetch() override {
    if (!answer_ || !answer_->result_) return QO_NO_MORE_ROWS;
    if (row_ < answer_->rows_.size()) ++row_;
    std::fill(offsets_.begin(), offsets_.end(), 0);
    return row_ < answer_->rows_.size() ? 0 : QO_NO_MORE_ROWS;
  }

  int setArraySize(int32_t) override { return 0; }
  // Call this between rows, not after the last: three rows take two calls, and a third would add a
  // copy that checkBinds() counts as a fourth row.
  int nextParamRow() override {
    if (!prepared_) return usage(QO_OPERATION_NOT_AVAILABLE, u"nothing prepared");
    rows_.push_back(rows_.back());  // values stay set unless set again
    return 0;
  }

  int setShort(int pos, int is_null, int16_t v) override { return set(pos, is_null, ScriptValue(int32_t(v))); }
  int setInt(int pos, int is_null, int32_t v) override { return set(pos, is_null, ScriptValue(v)); }
  int setInt64(int pos, int is_null, int64_t v) override { return set(pos, is_null, ScriptValue(v)); }
  // Widening keeps the float's rounding: 0.1f becomes about 0.1000000015 and does not equal a
  // scripted double 0.1.
  int setFloat(int pos, int is_null, float v) override { return set(pos, is_null, ScriptValue(double(v))); }
  int setDouble(int pos, int is_null, double v) override { return set(pos, is_null, ScriptValue(v)); }
  int setString(int pos, int is_null, const char* v) override {
    return set(pos, is_null || !v, v ? ScriptValue(vyr::core::widen(v)) : ScriptValue());
  }
  int setWString(int pos, int is_null, const VYRWCHAR* v) override {
    return set(pos, is_null || !v, v ? ScriptValue(v) : ScriptValue());
  }
  int setDate(int pos, int is_null, const CursorTime* v) override {
    return set(pos, is_null || !v, v ? ScriptValue::of_date(*v) : ScriptValue());
  }
  int setBlob(int pos, int is_null, std::span<const unsigned char> v) override {
    return set(pos, is_null, ScriptValue::of_bytes(std::vector<unsigned char>(v.begin(), v.end())));
  }
  int setNClob(int pos, int is_null, std::u16string_view v) override {
    return set(pos, is_null, ScriptValue(std::u16string(v)));
  }

  int getShort(int col, int* ind, int16_t* v) override { return integer(col, ind, v); }
  int getInt(int col, int* ind, int32_t* v) override { return integer(col, ind, v); }
  int getInt64(int col, int* ind, int64_t* v) override { return integer(col, ind, v); }
  int getFloat(int col, int* ind, float* v) override { return floating(col, ind, v); }
  int getDouble(int col, int* ind, double* v) override { return floating(col, ind, v); }
  // The capacity counts UTF-8 bytes with the terminator, so "abcdef" into 4 bytes gives "abc" and
  // still returns 0. A NULL leaves the buffer untouched and shows through ind alone.
  int getString(int col, int* ind, char* buf, size_t cap) override {
    const ScriptValue* c = cell(col, ind, ScriptValue::Kind::kText);
    if (!c) return rc_;
    if (c->kind == ScriptValue::Kind::kNull || !buf || cap == 0) return 0;
    const std::string s = vyr::core::narrow(c->text);
    const size_t n = s.size() < cap - 1 ? s.size() : cap - 1;
    std::memcpy(buf, s.data(), n);
    buf[n] = 0;
    return 0;
  }
  int getWString(int col, int* ind, VYRWCHAR* buf, size_t cap) override {
    const ScriptValue* c = cell(col, ind, ScriptValue::Kind::kText);
    if (!c) return rc_;
    return copy_text(*c, buf, cap);
  }
  int getDate(int col, int* ind, CursorTime* v) override {
    const ScriptValue* c = cell(col, ind, ScriptValue::Kind::kDate);
    if (!c) return rc_;
    if (c->kind != ScriptValue::Kind::kNull && v) *v = c->date;
    return 0;
  }
  // Successive calls continue where the last one stopped: a value of 10 bytes read 4 at a time
  // gives 4, 4, 2 and then 0 bytes, with return code 0 throughout. A text is converted anew on
  // each call, so its offset counts UTF-8 bytes, not UTF-16 units.
  int getBlobSegment(int col, int32_t most, int* ind, int32_t* len, unsigned char* dst) override {
    if (len) *len = 0;
    const ScriptValue* c = cell(col, ind, ScriptValue::Kind::kBytes);
    if (!c) return rc_;
    if (c->kind == ScriptValue::Kind::kNull || most <= 0 || !dst) return 0;
    std::string text;
    if (c->kind == ScriptValue::Kind::kText) text = vyr::core::narrow(c->text);
    const unsigned char* all =
        c->kind == ScriptValue::Kind::kText ? reinterpret_cast<const unsigned char*>(text.data()) : c->bytes.data();
    const size_t size = c->kind == ScriptValue::Kind::kText ? text.size() : c->bytes.size();
    size_t& at = offsets_[size_t(col) - 1];
    const size_t n = size - at < size_t(most) ? size - at : size_t(most);
    // An empty value may have a null data pointer, which memcpy must not be given.
    if (n) std::memcpy(dst, all + at, n);
    at += n;
    if (len) *len = int32_t(n);
    return 0;
  }

  int getReturnValue(int32_t* v) override {
    if (!answer_ || !answer_->has_return_) return usage(QO_OPERATION_NOT_AVAILABLE, u"no return value scripted");
    if (v) *v = answer_->return_value_;
    return 0;
  }
  // Stricter than the column getters: a scripted double is refused here instead of converted.
  int getParamInt64(int pos, int* ind, int64_t* v) override {
    const ScriptValue* o = output(pos, ind);
    if (!o) return rc_;
    if (o->kind == ScriptValue::Kind::kNull) return 0;
    if (o->kind != ScriptValue::Kind::kInt) return usage(QO_INVALID_COLUMN_KIND, u"output is no integer");
    if (v) *v = o->integer;
    return 0;
  }
  int getParamWString(int pos, int* ind, VYRWCHAR* buf, size_t cap) override {
    const ScriptValue* o = output(pos, ind);
    if (!o) return rc_;
    if (o->kind != ScriptValue::Kind::kNull && o->kind != ScriptValue::Kind::kText)
      return usage(QO_INVALID_COLUMN_KIND, u"output is no text");
    return copy_text(*o, buf, cap);
  }

  // The two arrays come from malloc and pass to the caller, who must free them. Before execution a
  // front entry with another text or role gives QO_NOTHING_TO_DESCRIBE without a fault.
  int getColumnDefs(int16_t* count, DB_COLUMN_DEF** defs, int32_t** sizes) override {
    if (count) *count = 0;
    if (defs) *defs = nullptr;
    if (sizes) *sizes = nullptr;
    // Before the execution the next expectation describes the statement.
    const ScriptedStatement* s = answer_ ? answer_ : script_.peek(sql_, role_);
    if (!s || s->columns_.empty()) return QO_NOTHING_TO_DESCRIBE;
    const size_t n = s->columns_.size();
    auto* d = static_cast<DB_COLUMN_DEF*>(std::malloc(n * sizeof(DB_COLUMN_DEF)));
    auto* z = static_cast<int32_t*>(std::malloc(n * sizeof(int32_t)));
    if (!d || !z) {
      std::free(d);
      std::free(z);
      return QO_OUT_OF_MEMORY;
    }
    for (size_t i = 0; i < n; ++i) d[i] = s->columns_[i], z[i] = s->columns_[i].size;
    if (count) *count = int16_t(n);
    // An array the caller did not ask for has no owner, so it is freed here.
    if (defs) *defs = d; else std::free(d);
    if (sizes) *sizes = z; else std::free(z);
    return 0;
  }
  int getState() const override { return state_; }
  int commit() override { return end(ScriptedStatement::Kind::kCommit); }
  int rollback() override { return end(ScriptedStatement::Kind::kRollback); }
  const CursorError& lastError() const override { return error_; }

 private:
  struct Marker {
    bool set = false;
    bool output_only = false;
  };

  // Records the error and returns its code, so that lastError() agrees with what the caller gets.
  int usage(int rc, std::u16string what) {
    error_.clear();
    error_.code = rc;
    error_.message = std::move(what);
    return rc;
  }

  int set(int pos, int is_null, ScriptValue v) {
    if (!prepared_ || pos < 1 || size_t(pos) > markers_.size())
      return usage(QO_INVALID_PARAM_VALUE, u"no such marker");
    // A NULL counts as set too, so binding NULL satisfies executeCount().
    markers_[size_t(pos) - 1].set = true;
    rows_.back()[size_t(pos) - 1] = is_null ? ScriptValue() : std::move(v);
    return 0;
  }

  // Sends the statement: the next expectation must be it, with the values bound.
  int run() {
    // The old answer is replaced even when nothing matches, so rows of an earlier execution cannot
    // be read after a failed one.
    answer_ = script_.take(ScriptedStatement::Kind::kStatement, sql_, role_);
    row_ = 0;
    offsets_.clear();
    if (!answer_) return usage(QO_DB_IO_ERROR, u"not scripted: " + sql_);
    // Checked before a scripted error is returned, so wrong values are reported for statements
    // meant to fail as well.
    checkBinds();
    state_ |= 4;
    if (answer_->error_.code != 0) {
      error_ = answer_->error_;
      return error_.code;
    }
    if (!answer_->result_) return 0;
    // A row may hold more values than there are declared columns, and cell() checks a column
    // against its row. One declared column with rows of three values therefore needs three
    // offsets.
    size_t widest = answer_->columns_.size();
    for (const ScriptRow& r : answer_->rows_) widest = r.size() > widest ? r.size() : widest;
    offsets_.assign(widest, 0);
    return answer_->rows_.empty() ? QO_NO_MORE_ROWS : 0;
  }

  // Differences become script faults and do not change the result of the execution.
  void checkBinds() {
    const std::string what = "\"" + vyr::core::narrow(sql_) + "\"";
    bool binds = false;
    for (const Marker& m : markers_) binds = binds || m.set;
    if (!binds) {
      if (!answer_->binds_.empty()) script_.fault(what + " was scripted with values but bound none");
      return;
    }
    if (answer_->binds_.empty()) {
      script_.fault(what + " binds values but was scripted without any");
      return;
    }
    // Comparing further would index binds_ by rows it may not have.
    if (answer_->binds_.size() != rows_.size()) {
      script_.fault(what + " bound " + std::to_string(rows_.size()) + " parameter rows, the script " +
                    std::to_string(answer_->binds_.size()));
      return;
    }
    for (size_t r = 0; r < rows_.size(); ++r) {
      const ScriptRow& want = answer_->binds_[r];
      for (size_t m = 0; m < rows_[r].size(); ++m) {
        // The skipped marker still takes a place in the scripted row: for input, output, input the
        // script lists three values and the middle one is not looked at.
        if (markers_[m].output_only) continue;
        const ScriptValue none;
        // A scripted row may be shorter than the markers; those beyond it are expected to be NULL.
        const ScriptValue& expected = m < want.size() ? want[m] : none;
        if (!(rows_[r][m] == expected))
          script_.fault(what + " row " + std::to_string(r + 1) + " marker " + std::to_string(m + 1) + ": bound " +
                        rows_[r][m].show() + ", the script expected " + expected.show());
      }
      if (want.size() > rows_[r].size())
        script_.fault(what + " row " + std::to_string(r + 1) + ": the script has more values than markers");
    }
  }

  // Sent under the role of the last prepare or executeImmediate(). The prepared statement and its
  // answer are kept, so rows stay readable afterwards.
  int end(ScriptedStatement::Kind kind) {
    if (!used_) return usage(QO_OPERATION_NOT_AVAILABLE, u"the cursor has no connection yet");
    const ScriptedStatement* s = script_.take(kind, std::u16string(), role_);
    if (!s) return usage(QO_DB_IO_ERROR, u"transaction end not scripted");
    if (s->error_.code != 0) {
      error_ = s->error_;
      return error_.code;
    }
    return 0;
  }

  // The current row's column, of the kind wanted (or NULL); null with rc_ set otherwise.
  const ScriptValue* cell(int col, int* ind, ScriptValue::Kind kind) {
    if (ind) *ind = 0;
    if (!answer_ || !answer_->result_ || row_ >= answer_->rows_.size()) {
      rc_ = usage(QO_OPERATION_NOT_AVAILABLE, u"no current row");
      return nullptr;
    }
    const ScriptRow& r = answer_->rows_[row_];
    if (col < 1 || size_t(col) > r.size()) {
      rc_ = usage(QO_INVALID_PARAM_VALUE, u"no such column");
      return nullptr;
    }
    const ScriptValue& v = r[size_t(col) - 1];
    // Handled before the kinds are compared, so a NULL can be read through any getter.
    if (v.kind == ScriptValue::Kind::kNull) {
      if (ind) *ind = kCursorNull;
      return &v;
    }
    // Integers and doubles stand in for each other; the getters convert them.
    const bool number = kind == ScriptValue::Kind::kInt || kind == ScriptValue::Kind::kDouble;
    const bool is_number = v.kind == ScriptValue::Kind::kInt || v.kind == ScriptValue::Kind::kDouble;
    // A text is read in pieces of its UTF-8 bytes.
    const bool text_in_pieces = kind == ScriptValue::Kind::kBytes && v.kind == ScriptValue::Kind::kText;
    if (v.kind != kind && !(number && is_number) && !text_in_pieces) {
      rc_ = usage(QO_INVALID_COLUMN_KIND, u"the scripted column is of another kind");
      return nullptr;
    }
    return &v;
  }
  // A double loses its fraction, 2.7 reading as 2, and an integer too wide for T wraps: 70000 read
  // by getShort() gives 4464.
  template <typename T>
  int integer(int col, int* ind, T* v) {
    const ScriptValue* c = cell(col, ind, ScriptValue::Kind::kInt);
    if (!c) return rc_;
    if (c->kind != ScriptValue::Kind::kNull && v)
      *v = T(c->kind == ScriptValue::Kind::kInt ? c->integer : int64_t(c->real));
    return 0;
  }
  template <typename T>
  int floating(int col, int* ind, T* v) {
    const ScriptValue* c = cell(col, ind, ScriptValue::Kind::kDouble);
    if (!c) return rc_;
    if (c->kind != ScriptValue::Kind::kNull && v)
      *v = T(c->kind == ScriptValue::Kind::kDouble ? c->real : double(c->integer));
    return 0;
  }
  // The capacity counts UTF-16 units with the terminator. A longer text is cut and the call still
  // returns 0.
  static int copy_text(const ScriptValue& c, VYRWCHAR* buf, size_t cap) {
    if (c.kind == ScriptValue::Kind::kNull || !buf || cap == 0) return 0;
    const size_t n = c.text.size() < cap - 1 ? c.text.size() : cap - 1;
    std::memcpy(buf, c.text.data(), n * sizeof(VYRWCHAR));
    buf[n] = 0;
    return 0;
  }
  // Leaves the kind to the caller. Positions skipped in the script but below the highest one exist
  // and read as NULL.
  const ScriptValue* output(int pos, int* ind) {
    if (ind) *ind = 0;
    if (!answer_ || pos < 1 || size_t(pos) > answer_->outputs_.size()) {
      rc_ = usage(QO_INVALID_PARAM_VALUE, u"no such output parameter");
      return nullptr;
    }
    const ScriptValue& v = answer_->outputs_[size_t(pos) - 1];
    if (v.kind == ScriptValue::Kind::kNull && ind) *ind = kCursorNull;
    return &v;
  }

  CursorScript& script_;
  std::u16string sql_;
  CursorRole role_ = CursorRole::kPrimary;
  bool used_ = false;      // prepared or run once: a transaction end has a role
  bool prepared_ = false;
  std::vector<Marker> markers_;
  std::vector<ScriptRow> rows_;  // the parameter rows set since the last execution
  // Points into the script, which owns it; null until an execution matches.
  const ScriptedStatement* answer_ = nullptr;
  size_t row_ = 0;
  std::vector<size_t> offsets_;  // per column: bytes of the current row's value read
  int state_ = 0;
  // Set by cell() and output() when they return null, and meaningful only then.
  int rc_ = 0;
  // Cleared by a prepare or executeImmediate(), not by a later success. QO_NO_MORE_ROWS leaves it
  // unchanged, so a non-zero return does not by itself mean it is fresh.
  CursorError error_;
};

}  // namespace

// Gives an empty pointer when memory runs out, instead of throwing.
std::unique_ptr<vyr::common::Cursor> CursorScript::new_cursor() {
  return std::unique_ptr<vyr::common::Cursor>(new (std::nothrow) ScriptedCursor(*this));
}

}  // namespace vyr::testing
