// The statement layer's behaviour, written once over the common interface
// (vyr/common/sql_statement.h) and run on every implementation: markers bound by their
// own number in any order, NULLs, long values in pieces, describe, transactions, the
// error record, the end of a result. A bed implements StatementBed and instantiates:
//
//   using vyr::testing::SqlStatementConformance;
//   INSTANTIATE_TEST_SUITE_P(Libpq, SqlStatementConformance, ::testing::Values(&make_bed));
//
// Include it from one test source of a program only: it defines the tests. The texts
// the cases send come from the probe_* builders below, so that a scripted bed can
// expect them exactly.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vyr/column_def.h"
#include "vyr/common/sql_dialect.h"
#include "vyr/common/sql_statement.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::testing {

// What a bed's DBMS answers to one kind of failure.
struct ExpectedError {
  const char* sqlstate;
  int32_t native;
  int32_t code;              // the product code the bed's map makes of it
  const char16_t* fragment;  // a part of the message
};

class StatementBed {
 public:
  virtual ~StatementBed() = default;
  // Connects for the named case (a scripted bed loads that case's answers); false with
  // the reason when the DBMS is not there.
  virtual bool SetUp(const std::string& test_case, std::string* why) = 0;
  virtual vyr::common::SqlConnection& connection() = 0;
  // After the case: what the bed saw go wrong ("" when nothing did).
  virtual std::string Faults() { return std::string(); }
  virtual ExpectedError unique_violation() const = 0;
  virtual ExpectedError syntax_error() const = 0;
};

using StatementBedFactory = std::unique_ptr<StatementBed> (*)();

// ---- the texts the cases send ----------------------------------------------------------

inline std::u16string probe_table(const vyr::common::SqlDialect& d) {
  return vyr::common::sql_temporary_table_name(d, u"vyr_stmt_probe");
}

inline std::u16string probe_create(const vyr::common::SqlDialect& d) {
  using vyr::common::sql_type_name;
  const std::u16string columns = u"id " + sql_type_name(d, DB_CT_INTEGER, 0) + u" NOT NULL PRIMARY KEY, label " +
                                 sql_type_name(d, DB_CT_STRING, 40) + u", amount " +
                                 sql_type_name(d, DB_CT_DOUBLE, 0) + u", big " + sql_type_name(d, DB_CT_INT64, 0) +
                                 u", data " + sql_type_name(d, DB_CT_BLOB, 0);
  return vyr::common::sql_temporary_table(d, u"vyr_stmt_probe", columns);
}

inline std::u16string probe_insert(const vyr::common::SqlDialect& d) {
  using vyr::common::sql_marker;
  return u"INSERT INTO " + probe_table(d) + u" (id, label, amount, big, data) VALUES (" + sql_marker(d, 1) + u", " +
         sql_marker(d, 2) + u", " + sql_marker(d, 3) + u", " + sql_marker(d, 4) + u", " + sql_marker(d, 5) + u")";
}

inline std::u16string probe_select(const vyr::common::SqlDialect& d) {
  return u"SELECT id, label, amount, big, data FROM " + probe_table(d) + u" WHERE id = " +
         vyr::common::sql_marker(d, 1);
}

inline std::u16string probe_ids(const vyr::common::SqlDialect& d) {
  return u"SELECT id FROM " + probe_table(d) + u" ORDER BY id";
}

inline std::u16string probe_count(const vyr::common::SqlDialect& d) {
  return u"SELECT COUNT(*) FROM " + probe_table(d);
}

inline std::u16string probe_syntax_error(const vyr::common::SqlDialect& d) {
  return u"SELEC id FROM " + probe_table(d);
}

// The markers of probe_insert and probe_select.
inline const vyr::common::SqlParamDef kProbeInsertParams[] = {
    {DB_CT_INTEGER, 0}, {DB_CT_STRING, 40}, {DB_CT_DOUBLE, 0}, {DB_CT_INT64, 0}, {DB_CT_BLOB, 0}};
inline const vyr::common::SqlParamDef kProbeSelectParams[] = {{DB_CT_INTEGER, 0}};

// A long value: printable, so that a script can hold it, and without a period shorter
// than the pieces.
inline std::string probe_long_value(size_t n) {
  std::string v(n, ' ');
  for (size_t i = 0; i < n; ++i) v[i] = char('a' + (i * 7 + i / 26) % 26);
  return v;
}

// One way to put and read a long value: the pieces it is sent in, the capacity it is
// read with, and the pieces that come back.
struct LongValueCase {
  std::vector<size_t> put;
  size_t capacity;
  std::vector<size_t> got;  // ends with the 0 that says everything was read
};

inline const std::vector<LongValueCase>& long_value_cases() {
  static const std::vector<LongValueCase> cases = {
      {{1000, 1000, 500}, 1000, {1000, 1000, 500, 0}},  // pieces meet the boundary exactly
      {{1, 2499}, 999, {999, 999, 502, 0}},             // a boundary inside a piece
      {{2500}, 4096, {2500, 0}},                        // one piece, one read
      {{}, 10, {0}},                                    // nothing put: an empty value
  };
  return cases;
}

// ---- the cases --------------------------------------------------------------------------

class SqlStatementConformance : public ::testing::TestWithParam<StatementBedFactory> {
 protected:
  void SetUp() override {
    bed_ = GetParam()();
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    name = name.substr(0, name.find('/'));
    std::string why;
    ASSERT_TRUE(bed_->SetUp(name, &why)) << why;
    conn_ = &bed_->connection();
    d_ = &conn_->dialect();
    ASSERT_EQ(conn_->execute_direct(probe_create(*d_)), 0) << Why(conn_->error());
  }
  void TearDown() override {
    if (bed_ && conn_) {
      EXPECT_EQ(bed_->Faults(), "");
    }
  }

  static std::string Why(const vyr::common::SqlError& e) {
    return "code " + std::to_string(e.code) + " [" + e.sqlstate + "] " + std::to_string(e.native) + " " +
           vyr::core::narrow(e.message);
  }

  std::unique_ptr<vyr::common::SqlStatement> Prepare(const std::u16string& sql,
                                                     std::span<const vyr::common::SqlParamDef> params) {
    std::unique_ptr<vyr::common::SqlStatement> s;
    EXPECT_EQ(conn_->new_statement(&s), 0);
    if (!s) return s;
    EXPECT_EQ(s->prepare(sql, params), 0) << Why(s->error());
    return s;
  }

  // One row with an id and a label; the other columns NULL.
  int Insert(int32_t id, const std::u16string& label = u"x") {
    auto s = Prepare(probe_insert(*d_), kProbeInsertParams);
    if (!s) return QO_OUT_OF_MEMORY;
    EXPECT_EQ(s->bind_int32(1, id), 0);
    EXPECT_EQ(s->bind_text(2, label), 0);
    EXPECT_EQ(s->bind_null(3), 0);
    EXPECT_EQ(s->bind_null(4), 0);
    EXPECT_EQ(s->bind_null(5), 0);
    int rc = s->execute(nullptr);
    if (rc != 0) last_error_ = s->error();
    return rc;
  }

  int64_t Count() {
    auto s = Prepare(probe_count(*d_), {});
    if (!s) return -1;
    EXPECT_EQ(s->execute(nullptr), 0) << Why(s->error());
    int64_t n = -1;
    bool is_null = true;
    EXPECT_EQ(s->get_int64(1, &is_null, &n), 0);
    EXPECT_FALSE(is_null);
    return n;
  }

  // The statement of probe_select run for one id, on its first row.
  std::unique_ptr<vyr::common::SqlStatement> Select(int32_t id) {
    auto s = Prepare(probe_select(*d_), kProbeSelectParams);
    if (!s) return s;
    EXPECT_EQ(s->bind_int32(1, id), 0);
    EXPECT_EQ(s->execute(nullptr), 0) << Why(s->error());
    return s;
  }

  void ExpectError(const vyr::common::SqlError& e, const ExpectedError& want) {
    EXPECT_EQ(e.code, want.code) << Why(e);
    EXPECT_STREQ(e.sqlstate, want.sqlstate) << Why(e);
    EXPECT_EQ(e.native, want.native) << Why(e);
    EXPECT_NE(e.message.find(want.fragment), std::u16string::npos) << Why(e);
  }

  std::unique_ptr<StatementBed> bed_;
  vyr::common::SqlConnection* conn_ = nullptr;
  const vyr::common::SqlDialect* d_ = nullptr;
  vyr::common::SqlError last_error_;
};

TEST_P(SqlStatementConformance, MarkersBoundByTheirOwnNumberInAnyOrder) {
  auto s = Prepare(probe_insert(*d_), kProbeInsertParams);
  ASSERT_TRUE(s);
  // Last marker first; a 64-bit value a double would round; text beyond ASCII.
  ASSERT_EQ(s->bind_null(5), 0);
  ASSERT_EQ(s->bind_int64(4, 9007199254740993LL), 0);
  ASSERT_EQ(s->bind_text(2, u"Z\u00fcrich \u2713"), 0);
  ASSERT_EQ(s->bind_int32(1, 7), 0);
  ASSERT_EQ(s->bind_double(3, -2.5), 0);
  int64_t rows = -1;
  ASSERT_EQ(s->execute(&rows), 0) << Why(s->error());
  EXPECT_EQ(rows, 1);
  // Bound again: only what is rebound changes.
  ASSERT_EQ(s->bind_text(2, u"second"), 0);
  ASSERT_EQ(s->bind_int32(1, 8), 0);
  ASSERT_EQ(s->execute(&rows), 0) << Why(s->error());
  EXPECT_EQ(rows, 1);
  // A marker the statement does not have.
  EXPECT_EQ(s->bind_int32(6, 1), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(s->bind_int32(0, 1), QO_INVALID_PARAM_VALUE);

  struct Want {
    int32_t id;
    std::u16string label;
  };
  for (const Want& w : {Want{7, u"Z\u00fcrich \u2713"}, Want{8, u"second"}}) {
    auto q = Select(w.id);
    ASSERT_TRUE(q);
    int64_t id = 0, big = 0;
    double amount = 0;
    std::u16string label;
    bool is_null = true;
    ASSERT_EQ(q->get_int64(1, &is_null, &id), 0);
    EXPECT_EQ(id, w.id);
    ASSERT_EQ(q->get_text(2, &is_null, &label), 0);
    EXPECT_FALSE(is_null);
    EXPECT_EQ(vyr::core::narrow(label), vyr::core::narrow(w.label));
    ASSERT_EQ(q->get_double(3, &is_null, &amount), 0);
    EXPECT_EQ(amount, -2.5);
    ASSERT_EQ(q->get_int64(4, &is_null, &big), 0);
    EXPECT_EQ(big, 9007199254740993LL);
    EXPECT_EQ(q->fetch(), QO_NO_MORE_ROWS);
  }
}

TEST_P(SqlStatementConformance, NullsComeBackAsNullAndLeaveTheOutputAlone) {
  auto s = Prepare(probe_insert(*d_), kProbeInsertParams);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->bind_int32(1, 1), 0);
  for (int marker : {2, 3, 4, 5}) ASSERT_EQ(s->bind_null(marker), 0);
  ASSERT_EQ(s->execute(nullptr), 0) << Why(s->error());

  auto q = Select(1);
  ASSERT_TRUE(q);
  bool is_null = true;
  int64_t id = 0;
  ASSERT_EQ(q->get_int64(1, &is_null, &id), 0);
  EXPECT_FALSE(is_null);
  EXPECT_EQ(id, 1);
  std::u16string label = u"untouched";
  ASSERT_EQ(q->get_text(2, &is_null, &label), 0);
  EXPECT_TRUE(is_null);
  EXPECT_EQ(vyr::core::narrow(label), "untouched");
  double amount = 42;
  ASSERT_EQ(q->get_double(3, &is_null, &amount), 0);
  EXPECT_TRUE(is_null);
  EXPECT_EQ(amount, 42);
  int64_t big = 42;
  is_null = false;
  ASSERT_EQ(q->get_int64(4, &is_null, &big), 0);
  EXPECT_TRUE(is_null);
  EXPECT_EQ(big, 42);
  unsigned char buffer[8] = {};
  size_t got = 99;
  is_null = false;
  ASSERT_EQ(q->get_piece(5, &is_null, buffer, sizeof buffer, &got), 0);
  EXPECT_TRUE(is_null);
  EXPECT_EQ(got, 0u);
}

TEST_P(SqlStatementConformance, LongValuesGoAndComeInPieces) {
  const std::string value = probe_long_value(2500);
  int32_t id = 0;
  for (const LongValueCase& c : long_value_cases()) {
    ++id;
    size_t total = 0;
    for (size_t n : c.put) total += n;
    const std::string expected = value.substr(0, total);

    auto s = Prepare(probe_insert(*d_), kProbeInsertParams);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->bind_int32(1, id), 0);
    ASSERT_EQ(s->bind_text(2, u"long"), 0);
    ASSERT_EQ(s->bind_null(3), 0);
    ASSERT_EQ(s->bind_null(4), 0);
    size_t at = 0;
    for (size_t n : c.put) {
      ASSERT_EQ(s->put_piece(5, value.data() + at, n), 0);
      at += n;
    }
    if (c.put.empty()) {
      ASSERT_EQ(s->put_piece(5, "", 0), 0);
    }
    ASSERT_EQ(s->execute(nullptr), 0) << "case " << id << ": " << Why(s->error());

    auto q = Select(id);
    ASSERT_TRUE(q);
    std::vector<size_t> sizes;
    std::string back;
    std::vector<char> buffer(c.capacity);
    for (int guard = 0; guard < 100; ++guard) {
      size_t got = 0;
      bool is_null = true;
      ASSERT_EQ(q->get_piece(5, &is_null, buffer.data(), buffer.size(), &got), 0) << Why(q->error());
      EXPECT_FALSE(is_null);
      sizes.push_back(got);
      back.append(buffer.data(), got);
      if (got == 0) break;
    }
    EXPECT_EQ(sizes, c.got) << "case " << id;
    EXPECT_EQ(back, expected) << "case " << id;
  }
}

TEST_P(SqlStatementConformance, PiecesPutAfterAnExecutionStartANewValue) {
  auto s = Prepare(probe_insert(*d_), kProbeInsertParams);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->bind_text(2, u"long"), 0);
  ASSERT_EQ(s->bind_null(3), 0);
  ASSERT_EQ(s->bind_null(4), 0);
  ASSERT_EQ(s->bind_int32(1, 100), 0);
  ASSERT_EQ(s->put_piece(5, "ab", 2), 0);
  ASSERT_EQ(s->put_piece(5, "c", 1), 0);
  ASSERT_EQ(s->execute(nullptr), 0) << Why(s->error());
  ASSERT_EQ(s->bind_int32(1, 101), 0);
  ASSERT_EQ(s->put_piece(5, "de", 2), 0);
  ASSERT_EQ(s->execute(nullptr), 0) << Why(s->error());

  auto q = Select(101);
  ASSERT_TRUE(q);
  char buffer[16] = {};
  size_t got = 0;
  bool is_null = true;
  ASSERT_EQ(q->get_piece(5, &is_null, buffer, sizeof buffer, &got), 0);
  EXPECT_FALSE(is_null);
  EXPECT_EQ(std::string(buffer, got), "de");
}

TEST_P(SqlStatementConformance, DescribeGivesNamesAndClientTypes) {
  auto s = Prepare(probe_select(*d_), kProbeSelectParams);
  ASSERT_TRUE(s);
  std::vector<vyr::common::SqlColumn> columns;
  ASSERT_EQ(s->describe(&columns), 0) << Why(s->error());
  struct Want {
    const char16_t* name;
    std::vector<int32_t> types;  // any of these
    int32_t size;                // -1: not checked
  };
  const Want want[] = {
      {u"id", {DB_CT_INTEGER}, -1},
      {u"label", {DB_CT_STRING, DB_CT_NSTRING}, 40},
      {u"amount", {DB_CT_DOUBLE}, -1},
      {u"big", {DB_CT_INT64}, -1},
      {u"data", {DB_CT_BLOB}, -1},
  };
  ASSERT_EQ(columns.size(), std::size(want));
  for (size_t i = 0; i < columns.size(); ++i) {
    EXPECT_EQ(vyr::core::narrow(columns[i].name), vyr::core::narrow(vyr::common::sql_fold_identifier(*d_, want[i].name)));
    bool type_ok = false;
    for (int32_t t : want[i].types) type_ok = type_ok || columns[i].type == t;
    EXPECT_TRUE(type_ok) << vyr::core::narrow(want[i].name) << " came as type " << columns[i].type;
    if (want[i].size >= 0) {
      EXPECT_EQ(columns[i].size, want[i].size) << vyr::core::narrow(want[i].name);
    }
  }
  // A change has no result to describe.
  auto insert = Prepare(probe_insert(*d_), kProbeInsertParams);
  ASSERT_TRUE(insert);
  EXPECT_EQ(insert->describe(&columns), QO_NOTHING_TO_DESCRIBE);
  EXPECT_TRUE(columns.empty());
}

TEST_P(SqlStatementConformance, RollbackLeavesNothingAndCommitKeeps) {
  // One transaction opened by begin, then autocommit as before.
  ASSERT_EQ(conn_->begin(), 0) << Why(conn_->error());
  ASSERT_EQ(Insert(1), 0) << Why(last_error_);
  ASSERT_EQ(conn_->rollback(), 0) << Why(conn_->error());
  EXPECT_EQ(Count(), 0);
  ASSERT_EQ(conn_->begin(), 0);
  ASSERT_EQ(Insert(2), 0) << Why(last_error_);
  ASSERT_EQ(conn_->commit(), 0) << Why(conn_->error());
  EXPECT_EQ(Count(), 1);
  // Autocommit off: every statement waits for the next commit or rollback.
  ASSERT_EQ(conn_->set_autocommit(false), 0) << Why(conn_->error());
  ASSERT_EQ(Insert(3), 0) << Why(last_error_);
  ASSERT_EQ(conn_->rollback(), 0);
  EXPECT_EQ(Count(), 1);
  ASSERT_EQ(Insert(4), 0) << Why(last_error_);
  ASSERT_EQ(conn_->commit(), 0);
  EXPECT_EQ(Count(), 2);
  ASSERT_EQ(conn_->set_autocommit(true), 0);
}

TEST_P(SqlStatementConformance, UniqueViolationFillsTheErrorRecordAndLosesNothingElse) {
  ASSERT_EQ(Insert(1), 0) << Why(last_error_);
  ASSERT_EQ(conn_->begin(), 0);
  ASSERT_EQ(Insert(2), 0) << Why(last_error_);
  const ExpectedError want = bed_->unique_violation();
  EXPECT_EQ(Insert(1), want.code);
  ExpectError(last_error_, want);
  // The failed statement undid only itself: the transaction's earlier row commits.
  ASSERT_EQ(conn_->commit(), 0) << Why(conn_->error());
  EXPECT_EQ(Count(), 2);
}

TEST_P(SqlStatementConformance, SyntaxErrorFillsTheErrorRecord) {
  std::unique_ptr<vyr::common::SqlStatement> s;
  ASSERT_EQ(conn_->new_statement(&s), 0);
  // Some drivers find it at prepare, others only at execute.
  int rc = s->prepare(probe_syntax_error(*d_), {});
  if (rc == 0) rc = s->execute(nullptr);
  const ExpectedError want = bed_->syntax_error();
  EXPECT_EQ(rc, want.code);
  ExpectError(s->error(), want);
  // The connection goes on.
  EXPECT_EQ(Count(), 0);
}

TEST_P(SqlStatementConformance, FetchPastTheEndKeepsSayingNoMoreRows) {
  ASSERT_EQ(Insert(1), 0) << Why(last_error_);
  ASSERT_EQ(Insert(2), 0) << Why(last_error_);
  auto s = Prepare(probe_ids(*d_), {});
  ASSERT_TRUE(s);
  ASSERT_EQ(s->execute(nullptr), 0) << Why(s->error());
  int64_t id = 0;
  bool is_null = true;
  ASSERT_EQ(s->get_int64(1, &is_null, &id), 0);
  EXPECT_EQ(id, 1);
  ASSERT_EQ(s->fetch(), 0);
  ASSERT_EQ(s->get_int64(1, &is_null, &id), 0);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(s->fetch(), QO_NO_MORE_ROWS);
  EXPECT_EQ(s->fetch(), QO_NO_MORE_ROWS);
  // A result with no row says so at execute already.
  auto none = Prepare(probe_select(*d_), kProbeSelectParams);
  ASSERT_TRUE(none);
  ASSERT_EQ(none->bind_int32(1, 99), 0);
  EXPECT_EQ(none->execute(nullptr), QO_NO_MORE_ROWS);
  EXPECT_EQ(none->fetch(), QO_NO_MORE_ROWS);
}

TEST_P(SqlStatementConformance, UnboundMarkerIsRefusedBeforeAnythingIsSent) {
  auto s = Prepare(probe_insert(*d_), kProbeInsertParams);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->bind_int32(1, 5), 0);
  ASSERT_EQ(s->bind_text(2, u"no data"), 0);
  ASSERT_EQ(s->bind_null(3), 0);
  ASSERT_EQ(s->bind_null(4), 0);
  EXPECT_EQ(s->execute(nullptr), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(s->error().code, QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(Count(), 0);
}

}  // namespace vyr::testing
