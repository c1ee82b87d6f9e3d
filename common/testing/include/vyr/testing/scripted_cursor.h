// A scripted cursor at the face (vyr/common/cursor.h), for tests of a back-end's logic
// where the client library's calls are not the point. A test lists, in order, the
// statements its code must send (text, role, the values bound to each marker of each
// parameter row) and the transaction ends, each with its answer (rows of typed values,
// rows affected, an error record, output parameters and a return value); the code under
// test takes its cursors from the script.
//
// The script records a fault, and the test fails, for: a statement (or commit or
// rollback) other than the next one expected; a value bound that differs from the one
// expected; a statement that binds values but was scripted without any; a statement
// scripted but never sent. Faults are reported when the script ends, unless a test
// takes them first (take_faults, for the script's own tests).
//
//   CursorScript script;
//   script.expect(u"SELECT id FROM t WHERE a = $1").bind({7}).row({1}).row({2});
//   script.expect_commit();
//   run_the_code(script);  // which calls script.new_cursor()
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "vyr/common/cursor.h"

namespace vyr::testing {

// A typed value as a script holds it: what a setter sent, or what a getter reads.
// The default is NULL.
struct ScriptValue {
  enum class Kind { kNull, kInt, kDouble, kText, kBytes, kDate };
  Kind kind = Kind::kNull;
  int64_t integer = 0;
  double real = 0;
  std::u16string text;
  std::vector<unsigned char> bytes;
  vyr::common::CursorTime date;

  ScriptValue() = default;
  ScriptValue(int32_t v) : kind(Kind::kInt), integer(v) {}
  ScriptValue(int64_t v) : kind(Kind::kInt), integer(v) {}
  ScriptValue(double v) : kind(Kind::kDouble), real(v) {}
  ScriptValue(const char16_t* v) : kind(Kind::kText), text(v) {}
  ScriptValue(std::u16string v) : kind(Kind::kText), text(std::move(v)) {}
  static ScriptValue of_bytes(std::vector<unsigned char> v);
  static ScriptValue of_date(const vyr::common::CursorTime& v);

  bool operator==(const ScriptValue& o) const;
  // As a fault message shows it.
  std::string show() const;
};

using ScriptRow = std::vector<ScriptValue>;

// One expected statement and its answer.
struct ScriptedStatement {
  enum class Kind { kStatement, kCommit, kRollback };
  Kind kind = Kind::kStatement;
  std::u16string sql;
  vyr::common::CursorRole role_ = vyr::common::CursorRole::kPrimary;
  std::vector<ScriptRow> binds_;  // per parameter row, the value of each marker
  std::vector<ScriptRow> rows_;
  bool result_ = false;           // answers a result set (maybe empty)
  std::vector<DB_COLUMN_DEF> columns_;
  int32_t affected_ = 0;
  vyr::common::CursorError error_;  // code 0: the statement works
  ScriptRow outputs_;             // output parameter n is outputs_[n - 1]
  bool has_return_ = false;
  int32_t return_value_ = 0;

  ScriptedStatement& role(vyr::common::CursorRole r) { role_ = r; return *this; }
  // The values of one parameter row, marker by marker (call once per row of an array).
  ScriptedStatement& bind(ScriptRow values) { binds_.push_back(std::move(values)); return *this; }
  ScriptedStatement& row(ScriptRow values) {
    result_ = true;
    rows_.push_back(std::move(values));
    return *this;
  }
  ScriptedStatement& no_rows() { result_ = true; return *this; }
  // The described columns: (name, client type, size) each.
  ScriptedStatement& column(const char16_t* name, int32_t type, int32_t size = 0);
  ScriptedStatement& affects(int32_t rows) { affected_ = rows; return *this; }
  ScriptedStatement& fails(int32_t code, const char* sqlstate, int32_t native, std::u16string message);
  ScriptedStatement& output(int pos, ScriptValue v);
  ScriptedStatement& returns(int32_t v) { has_return_ = true; return_value_ = v; return *this; }
};

class CursorScript {
 public:
  CursorScript() = default;
  // Reports every fault not taken, and each statement never sent, as a test failure.
  ~CursorScript();
  CursorScript(const CursorScript&) = delete;
  CursorScript& operator=(const CursorScript&) = delete;

  ScriptedStatement& expect(std::u16string sql, vyr::common::CursorRole role = vyr::common::CursorRole::kPrimary);
  void expect_commit(vyr::common::CursorRole role = vyr::common::CursorRole::kPrimary);
  void expect_rollback(vyr::common::CursorRole role = vyr::common::CursorRole::kPrimary);

  // A cursor that plays this script; it must not outlive it.
  std::unique_ptr<vyr::common::Cursor> new_cursor();

  // The faults so far and the statements never sent, which the script then forgets.
  std::vector<std::string> take_faults();
  size_t pending() const { return queue_.size(); }

  // For the cursors: the next expectation if it is `what`, else null (and a fault).
  const ScriptedStatement* take(ScriptedStatement::Kind kind, const std::u16string& sql,
                                vyr::common::CursorRole role);
  // The next expectation, not taken, if it is this statement.
  const ScriptedStatement* peek(const std::u16string& sql, vyr::common::CursorRole role) const;
  void fault(std::string what) { faults_.push_back(std::move(what)); }

 private:
  std::deque<ScriptedStatement> queue_;
  std::deque<ScriptedStatement> sent_;  // kept while cursors read their answers
  std::vector<std::string> faults_;
};

}  // namespace vyr::testing
