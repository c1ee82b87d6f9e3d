// The cursor face's behaviour (vyr/common/cursor.h), written once and run on every
// implementation: every value kind set and read, NULLs, markers set by their own number
// in any order, long values read in pieces, parameter arrays with a failing row,
// rowsets, describe, procedure calls with outputs and a return value, each role's
// transaction, a connection lost in the middle of a fetch, and the error record. A bed
// implements CursorBed and instantiates:
//
//   using vyr::testing::CursorConformance;
//   INSTANTIATE_TEST_SUITE_P(Libpq, CursorConformance, ::testing::Values(&make_bed));
//
// Include it from one test source of a program only: it defines the tests. The texts
// the cases send come from the probe_* builders below (and the bed's own texts), so that
// a scripted bed can expect them exactly.
#pragma once

#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vyr/column_def.h"
#include "vyr/common/cursor.h"
#include "vyr/common/sql_dialect.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::testing {

using vyr::common::Cursor;
using vyr::common::CursorParam;
using vyr::common::CursorRole;
using vyr::common::kCursorNull;
using vyr::common::ParamDirection;

// What a bed's DBMS answers to one kind of failure.
struct CursorFailure {
  const char* sqlstate;      // "" when the failure has none; null: not checked (a state
                             // given or not as the client library finds the failure)
  int32_t native;
  int32_t code;              // the product code the bed's map makes of it
  const char16_t* fragment;  // a part of the message
};

// A procedure (or function) with an input, an in/out and an output parameter and an
// integer return value: it returns a + 1, doubles b and sets c to 'got <a>'. Its
// parameters are declared {a integer input, b int64 in/out, c string(40) output}.
struct CursorCallTexts {
  std::u16string drop;    // run first, its answer not checked (nothing to drop the first time)
  std::u16string create;
  std::u16string call;    // the text prepareCall takes
};

class CursorBed {
 public:
  virtual ~CursorBed() = default;
  // Connects for the named case (a scripted bed loads that case's answers); false with
  // the reason when the DBMS is not there.
  virtual bool SetUp(const std::string& test_case, std::string* why) = 0;
  virtual DB_INSTANCE* instance() = 0;
  virtual DB_STREAM* stream() { return nullptr; }
  // A new cursor of the implementation under test, never used.
  virtual std::unique_ptr<Cursor> new_cursor() = 0;
  virtual const vyr::common::SqlDialect& dialect() const = 0;
  // After the case: what the bed saw go wrong ("" when nothing did).
  virtual std::string Faults() { return std::string(); }

  virtual CursorFailure unique_violation() const = 0;
  virtual CursorFailure syntax_error() const = 0;
  virtual CursorFailure lost_connection() const = 0;
  virtual CursorCallTexts call_texts() const = 0;
  // Ends the DBMS session of the role's connection from outside, as an administrator
  // would; false with the reason when it cannot.
  virtual bool break_connection(CursorRole role, std::string* why) = 0;
  // Connects the instance again after a lost connection; false with the reason where
  // the implementation offers no reconnect (the case then stops at the lost answers).
  virtual bool reconnect(std::string* why) = 0;
  // Whether the autonomous role commits each statement itself (its rollback then takes
  // nothing back), as SQL Server's profile has it; else it keeps a transaction of its own.
  virtual bool autonomous_commits_each_statement() const { return false; }
  // Why the implementation cannot run the named case, "" when it can: the case is then
  // skipped with that reason.
  virtual std::string cannot_run(const std::string& /*test_case*/) const { return std::string(); }
};

using CursorBedFactory = std::unique_ptr<CursorBed> (*)();

// ---- the texts the cases send ----------------------------------------------------------

// A temporary table: one connection's own.
inline std::u16string probe_table(const vyr::common::SqlDialect& d) {
  return vyr::common::sql_temporary_table_name(d, u"vyr_cursor_probe");
}

inline std::u16string probe_create(const vyr::common::SqlDialect& d) {
  using vyr::common::sql_type_name;
  const std::u16string columns = u"id " + sql_type_name(d, DB_CT_INTEGER, 0) + u" NOT NULL PRIMARY KEY, label " +
                                 sql_type_name(d, DB_CT_STRING, 40) + u", amount " +
                                 sql_type_name(d, DB_CT_DOUBLE, 0) + u", big " + sql_type_name(d, DB_CT_INT64, 0) +
                                 u", data " + sql_type_name(d, DB_CT_BLOB, 0);
  return vyr::common::sql_temporary_table(d, u"vyr_cursor_probe", columns);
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

// Every value kind in one temporary table.
inline std::u16string kinds_table(const vyr::common::SqlDialect& d) {
  return vyr::common::sql_temporary_table_name(d, u"vyr_cursor_kinds");
}

inline std::u16string kinds_create(const vyr::common::SqlDialect& d) {
  using vyr::common::sql_type_name;
  const std::u16string columns =
      u"id " + sql_type_name(d, DB_CT_INTEGER, 0) + u" NOT NULL PRIMARY KEY, s " + sql_type_name(d, DB_CT_SMALLINT, 0) +
      u", i " + sql_type_name(d, DB_CT_INTEGER, 0) + u", b " + sql_type_name(d, DB_CT_INT64, 0) + u", f " +
      sql_type_name(d, DB_CT_FLOAT, 0) + u", d " + sql_type_name(d, DB_CT_DOUBLE, 0) + u", t " +
      sql_type_name(d, DB_CT_STRING, 40) + u", w " + sql_type_name(d, DB_CT_NSTRING, 40) + u", dt " +
      sql_type_name(d, DB_CT_DATE, 0) + u", bl " + sql_type_name(d, DB_CT_BLOB, 0) + u", nc " +
      sql_type_name(d, DB_CT_NCLOB, 0);
  return vyr::common::sql_temporary_table(d, u"vyr_cursor_kinds", columns);
}

inline std::u16string kinds_insert(const vyr::common::SqlDialect& d) {
  std::u16string markers;
  for (int n = 1; n <= 11; ++n) markers += (n > 1 ? u", " : u"") + vyr::common::sql_marker(d, n);
  return u"INSERT INTO " + kinds_table(d) + u" (id, s, i, b, f, d, t, w, dt, bl, nc) VALUES (" + markers + u")";
}

inline std::u16string kinds_select(const vyr::common::SqlDialect& d) {
  return u"SELECT id, s, i, b, f, d, t, w, dt, bl, nc FROM " + kinds_table(d) + u" WHERE id = " +
         vyr::common::sql_marker(d, 1);
}

inline const CursorParam kKindsParams[] = {
    {DB_CT_INTEGER, 0}, {DB_CT_SMALLINT, 0}, {DB_CT_INTEGER, 0}, {DB_CT_INT64, 0},
    {DB_CT_FLOAT, 0},   {DB_CT_DOUBLE, 0},   {DB_CT_STRING, 40}, {DB_CT_NSTRING, 40},
    {DB_CT_DATE, 0},    {DB_CT_BLOB, 0},     {DB_CT_NCLOB, 0}};

// A table every connection sees, for what one role's transaction leaves to another.
inline std::u16string shared_table() { return u"vyr_cursor_shared"; }

inline std::u16string shared_drop() { return u"DROP TABLE " + shared_table(); }

inline std::u16string shared_create(const vyr::common::SqlDialect& d) {
  return u"CREATE TABLE " + shared_table() + u" (id " + vyr::common::sql_type_name(d, DB_CT_INTEGER, 0) +
         u" NOT NULL PRIMARY KEY)";
}

inline std::u16string shared_insert(const vyr::common::SqlDialect& d) {
  return u"INSERT INTO " + shared_table() + u" (id) VALUES (" + vyr::common::sql_marker(d, 1) + u")";
}

inline std::u16string shared_ids() { return u"SELECT id FROM " + shared_table() + u" ORDER BY id"; }

// Five rows, numbered 1 to 5, whatever the DBMS: from the probe table once filled.
inline const CursorParam kProbeInsertParams[] = {
    {DB_CT_INTEGER, 0}, {DB_CT_STRING, 40}, {DB_CT_DOUBLE, 0}, {DB_CT_INT64, 0}, {DB_CT_BLOB, 0}};
inline const CursorParam kProbeSelectParams[] = {{DB_CT_INTEGER, 0}};
inline const CursorParam kSharedInsertParams[] = {{DB_CT_INTEGER, 0}};
inline const CursorParam kCallParams[] = {
    {DB_CT_INTEGER, 0, ParamDirection::kInput},
    {DB_CT_INT64, 0, ParamDirection::kInputOutput},
    {DB_CT_STRING, 40, ParamDirection::kOutput}};

// A long value: printable, so that a script can hold it, and without a period shorter
// than the pieces.
inline std::string probe_long_value(size_t n) {
  std::string v(n, ' ');
  for (size_t i = 0; i < n; ++i) v[i] = char('a' + (i * 7 + i / 26) % 26);
  return v;
}

// One long value: the size it is sent with, the capacity it is read with, and the
// pieces that come back.
struct LongValueCase {
  size_t size;
  int32_t capacity;
  std::vector<int32_t> got;  // ends with the 0 that says everything was read
};

inline const std::vector<LongValueCase>& long_value_cases() {
  static const std::vector<LongValueCase> cases = {
      {2500, 1000, {1000, 1000, 500, 0}},  // pieces meet the boundary exactly
      {2500, 999, {999, 999, 502, 0}},     // the last piece shorter
      {2500, 4096, {2500, 0}},             // one piece, one read
      {0, 10, {0}},                        // an empty value
  };
  return cases;
}

// ---- the cases --------------------------------------------------------------------------

class CursorConformance : public ::testing::TestWithParam<CursorBedFactory> {
 protected:
  void SetUp() override {
    bed_ = GetParam()();
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    name = name.substr(0, name.find('/'));
    const std::string cannot = bed_->cannot_run(name);
    if (!cannot.empty()) GTEST_SKIP() << cannot;
    std::string why;
    ASSERT_TRUE(bed_->SetUp(name, &why)) << why;
    d_ = &bed_->dialect();
    auto c = bed_->new_cursor();
    ASSERT_TRUE(c);
    ASSERT_EQ(c->executeImmediate(bed_->instance(), bed_->stream(), probe_create(*d_)), 0) << Why(*c);
    // Kept by every rollback of the case.
    ASSERT_EQ(c->commit(), 0) << Why(*c);
    set_up_ = true;
  }
  void TearDown() override {
    if (bed_ && set_up_) {
      EXPECT_EQ(bed_->Faults(), "");
    }
  }

  static std::string Why(const Cursor& c) {
    const vyr::common::CursorError& e = c.lastError();
    return "code " + std::to_string(e.code) + " [" + e.sqlstate + "] " + std::to_string(e.native) + " " +
           vyr::core::narrow(e.message);
  }

  std::unique_ptr<Cursor> Prepare(const std::u16string& sql, std::span<const CursorParam> params,
                                  CursorRole role = CursorRole::kPrimary) {
    std::unique_ptr<Cursor> c = bed_->new_cursor();
    EXPECT_TRUE(c);
    if (!c) return c;
    EXPECT_EQ(c->prepareWithParams(bed_->instance(), bed_->stream(), sql, params, role), 0) << Why(*c);
    return c;
  }

  // One probe row with an id and a label; the other columns NULL.
  int Insert(int32_t id, const char* label = "x") {
    auto c = Prepare(probe_insert(*d_), kProbeInsertParams);
    if (!c) return QO_OUT_OF_MEMORY;
    EXPECT_EQ(c->setInt(1, 0, id), 0);
    EXPECT_EQ(c->setString(2, 0, label), 0);
    EXPECT_EQ(c->setDouble(3, 1, 0), 0);
    EXPECT_EQ(c->setInt64(4, 1, 0), 0);
    EXPECT_EQ(c->setBlob(5, 1, {}), 0);
    int rc = c->execute();
    if (rc != 0) last_error_ = c->lastError();
    return rc;
  }

  int64_t Count(const std::u16string& sql, CursorRole role = CursorRole::kPrimary) {
    auto c = Prepare(sql, {}, role);
    if (!c) return -1;
    EXPECT_EQ(c->execute(), 0) << Why(*c);
    int64_t n = -1;
    int ind = -1;
    EXPECT_EQ(c->getInt64(1, &ind, &n), 0);
    EXPECT_EQ(ind, 0);
    return n;
  }
  int64_t Count() { return Count(probe_count(*d_)); }

  // The ids a query answers, in order, as "1,2,".
  std::string Ids(const std::u16string& sql, CursorRole role) {
    auto c = Prepare(sql, {}, role);
    if (!c) return "no cursor";
    std::string got;
    int rc = c->execute();
    while (rc == 0) {
      int32_t id = 0;
      int ind = -1;
      EXPECT_EQ(c->getInt(1, &ind, &id), 0);
      got += std::to_string(id) + ",";
      rc = c->fetch();
    }
    EXPECT_EQ(rc, QO_NO_MORE_ROWS) << Why(*c);
    return got;
  }

  // The probe_select cursor run for one id, on its first row.
  std::unique_ptr<Cursor> Select(int32_t id) {
    auto c = Prepare(probe_select(*d_), kProbeSelectParams);
    if (!c) return c;
    EXPECT_EQ(c->setInt(1, 0, id), 0);
    EXPECT_EQ(c->execute(), 0) << Why(*c);
    return c;
  }

  static void ExpectError(const vyr::common::CursorError& e, const CursorFailure& want) {
    const std::string why = "code " + std::to_string(e.code) + " [" + e.sqlstate + "] " + std::to_string(e.native) +
                            " " + vyr::core::narrow(e.message);
    EXPECT_EQ(e.code, want.code) << why;
    if (want.sqlstate) {
      EXPECT_STREQ(e.sqlstate, want.sqlstate) << why;
    }
    EXPECT_EQ(e.native, want.native) << why;
    EXPECT_NE(e.message.find(want.fragment), std::u16string::npos) << why;
  }

  std::unique_ptr<CursorBed> bed_;
  const vyr::common::SqlDialect* d_ = nullptr;
  vyr::common::CursorError last_error_;
  bool set_up_ = false;
};

TEST_P(CursorConformance, MarkersSetByTheirOwnNumberInAnyOrder) {
  auto s = Prepare(probe_insert(*d_), kProbeInsertParams);
  ASSERT_TRUE(s);
  // Last marker first; a 64-bit value a double would round; text beyond ASCII.
  ASSERT_EQ(s->setBlob(5, 1, {}), 0);
  ASSERT_EQ(s->setInt64(4, 0, 9007199254740993LL), 0);
  ASSERT_EQ(s->setWString(2, 0, u"Z\u00fcrich \u2713"), 0);
  ASSERT_EQ(s->setInt(1, 0, 7), 0);
  ASSERT_EQ(s->setDouble(3, 0, -2.5), 0);
  int32_t rows = -1;
  ASSERT_EQ(s->executeCount(&rows), 0) << Why(*s);
  EXPECT_EQ(rows, 1);
  // Set again: only what is set again changes.
  ASSERT_EQ(s->setString(2, 0, "second"), 0);
  ASSERT_EQ(s->setInt(1, 0, 8), 0);
  ASSERT_EQ(s->executeCount(&rows), 0) << Why(*s);
  EXPECT_EQ(rows, 1);
  // A marker the statement does not have.
  EXPECT_EQ(s->setInt(6, 0, 1), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(s->setInt(0, 0, 1), QO_INVALID_PARAM_VALUE);

  struct Want {
    int32_t id;
    std::u16string label;
  };
  for (const Want& w : {Want{7, u"Z\u00fcrich \u2713"}, Want{8, u"second"}}) {
    auto q = Select(w.id);
    ASSERT_TRUE(q);
    int32_t id = 0;
    int64_t big = 0;
    double amount = 0;
    VYRWCHAR label[41] = {};
    int ind = -1;
    ASSERT_EQ(q->getInt(1, &ind, &id), 0);
    EXPECT_EQ(id, w.id);
    ASSERT_EQ(q->getWString(2, &ind, label, 41), 0);
    EXPECT_EQ(ind, 0);
    EXPECT_EQ(vyr::core::narrow(label), vyr::core::narrow(w.label));
    // The same text as UTF-8.
    char narrow_label[41] = {};
    ASSERT_EQ(q->getString(2, &ind, narrow_label, sizeof narrow_label), 0);
    EXPECT_EQ(std::string(narrow_label), vyr::core::narrow(w.label));
    ASSERT_EQ(q->getDouble(3, &ind, &amount), 0);
    EXPECT_EQ(amount, -2.5);
    ASSERT_EQ(q->getInt64(4, &ind, &big), 0);
    EXPECT_EQ(big, 9007199254740993LL);
    EXPECT_EQ(q->fetch(), QO_NO_MORE_ROWS);
  }
}

TEST_P(CursorConformance, EveryValueKindGoesAndComesBack) {
  auto make = bed_->new_cursor();
  ASSERT_TRUE(make);
  ASSERT_EQ(make->executeImmediate(bed_->instance(), bed_->stream(), kinds_create(*d_)), 0) << Why(*make);

  // A summer date after 2038 in a zone with daylight saving.
  vyr::common::CursorTime day;
  day.tm_year = 141, day.tm_mon = 6, day.tm_mday = 4, day.tm_hour = 13, day.tm_min = 14, day.tm_sec = 15;
  const unsigned char bytes[] = {0, 1, 2, 0xFE, 0xFF, 0};
  const std::u16string nclob = u"cl\u00f6b \u4e16 " + vyr::core::widen(probe_long_value(300));

  auto ins = Prepare(kinds_insert(*d_), kKindsParams);
  ASSERT_TRUE(ins);
  ASSERT_EQ(ins->setInt(1, 0, 1), 0);
  ASSERT_EQ(ins->setShort(2, 0, -12345), 0);
  ASSERT_EQ(ins->setInt(3, 0, -2000000000), 0);
  ASSERT_EQ(ins->setInt64(4, 0, 9000000000123LL), 0);
  ASSERT_EQ(ins->setFloat(5, 0, 1.5f), 0);
  ASSERT_EQ(ins->setDouble(6, 0, -2.25e100), 0);
  ASSERT_EQ(ins->setString(7, 0, "plain"), 0);
  ASSERT_EQ(ins->setWString(8, 0, u"gr\u00fc\u00df \u4e16"), 0);
  ASSERT_EQ(ins->setDate(9, 0, &day), 0);
  ASSERT_EQ(ins->setBlob(10, 0, bytes), 0);
  ASSERT_EQ(ins->setNClob(11, 0, nclob), 0);
  ASSERT_EQ(ins->execute(), 0) << Why(*ins);
  // The same row with every value NULL.
  ASSERT_EQ(ins->setInt(1, 0, 2), 0);
  ASSERT_EQ(ins->setShort(2, 1, 0), 0);
  ASSERT_EQ(ins->setInt(3, 1, 0), 0);
  ASSERT_EQ(ins->setInt64(4, 1, 0), 0);
  ASSERT_EQ(ins->setFloat(5, 1, 0), 0);
  ASSERT_EQ(ins->setDouble(6, 1, 0), 0);
  ASSERT_EQ(ins->setString(7, 1, nullptr), 0);
  ASSERT_EQ(ins->setWString(8, 1, nullptr), 0);
  ASSERT_EQ(ins->setDate(9, 1, nullptr), 0);
  ASSERT_EQ(ins->setBlob(10, 1, {}), 0);
  ASSERT_EQ(ins->setNClob(11, 1, {}), 0);
  ASSERT_EQ(ins->execute(), 0) << Why(*ins);

  auto sel = Prepare(kinds_select(*d_), kProbeSelectParams);
  ASSERT_TRUE(sel);
  ASSERT_EQ(sel->setInt(1, 0, 1), 0);
  ASSERT_EQ(sel->execute(), 0) << Why(*sel);
  int ind = -1;
  int16_t s = 0;
  int32_t i = 0;
  int64_t b = 0;
  float f = 0;
  double d = 0;
  char t[41] = {};
  VYRWCHAR w[41] = {};
  vyr::common::CursorTime dt;
  ASSERT_EQ(sel->getShort(2, &ind, &s), 0);
  EXPECT_EQ(ind, 0);
  EXPECT_EQ(s, -12345);
  ASSERT_EQ(sel->getInt(3, &ind, &i), 0);
  EXPECT_EQ(i, -2000000000);
  ASSERT_EQ(sel->getInt64(4, &ind, &b), 0);
  EXPECT_EQ(b, 9000000000123LL);
  ASSERT_EQ(sel->getFloat(5, &ind, &f), 0);
  EXPECT_EQ(f, 1.5f);
  ASSERT_EQ(sel->getDouble(6, &ind, &d), 0);
  EXPECT_EQ(d, -2.25e100);
  ASSERT_EQ(sel->getString(7, &ind, t, sizeof t), 0);
  EXPECT_STREQ(t, "plain");
  ASSERT_EQ(sel->getWString(8, &ind, w, 41), 0);
  EXPECT_EQ(std::u16string(w), u"gr\u00fc\u00df \u4e16");
  ASSERT_EQ(sel->getDate(9, &ind, &dt), 0);
  EXPECT_EQ(ind, 0);
  EXPECT_EQ(dt.tm_year, 141);
  EXPECT_EQ(dt.tm_mon, 6);
  EXPECT_EQ(dt.tm_mday, 4);
  EXPECT_EQ(dt.tm_hour, 13);
  EXPECT_EQ(dt.tm_min, 14);
  EXPECT_EQ(dt.tm_sec, 15);
  unsigned char back[16] = {};
  int32_t len = -1;
  ASSERT_EQ(sel->getBlobSegment(10, sizeof back, &ind, &len, back), 0);
  EXPECT_EQ(ind, 0);
  ASSERT_EQ(len, int32_t(sizeof bytes));
  EXPECT_EQ(std::memcmp(back, bytes, sizeof bytes), 0);
  // A long text read as pieces of its bytes: UTF-8 or UTF-16, as the DBMS holds it; both
  // come back whole.
  std::string pieces;
  for (int guard = 0; guard < 100; ++guard) {
    unsigned char piece[64];
    ASSERT_EQ(sel->getBlobSegment(11, sizeof piece, &ind, &len, piece), 0) << Why(*sel);
    if (len == 0) break;
    pieces.append(reinterpret_cast<const char*>(piece), size_t(len));
  }
  const std::string utf8 = vyr::core::narrow(nclob);
  const std::string utf16(reinterpret_cast<const char*>(nclob.data()), nclob.size() * 2);
  EXPECT_TRUE(pieces == utf8 || pieces == utf16) << pieces;
  EXPECT_EQ(sel->fetch(), QO_NO_MORE_ROWS);

  // The NULL row: every getter says so and leaves the value as it was.
  ASSERT_EQ(sel->setInt(1, 0, 2), 0);
  ASSERT_EQ(sel->execute(), 0) << Why(*sel);
  s = 7, i = 7, b = 7, f = 7, d = 7;
  std::strcpy(t, "kept");
  w[0] = u'k', w[1] = 0;
  dt.tm_year = 99;
  int32_t id = 0;
  ind = -1;
  ASSERT_EQ(sel->getInt(1, &ind, &id), 0);
  EXPECT_EQ(ind, 0);
  EXPECT_EQ(id, 2);
  ind = 0;
  ASSERT_EQ(sel->getShort(2, &ind, &s), 0);
  EXPECT_EQ(ind, kCursorNull);
  ind = 0;
  ASSERT_EQ(sel->getInt(3, &ind, &i), 0);
  EXPECT_EQ(ind, kCursorNull);
  ind = 0;
  ASSERT_EQ(sel->getInt64(4, &ind, &b), 0);
  EXPECT_EQ(ind, kCursorNull);
  ind = 0;
  ASSERT_EQ(sel->getFloat(5, &ind, &f), 0);
  EXPECT_EQ(ind, kCursorNull);
  ind = 0;
  ASSERT_EQ(sel->getDouble(6, &ind, &d), 0);
  EXPECT_EQ(ind, kCursorNull);
  ind = 0;
  ASSERT_EQ(sel->getString(7, &ind, t, sizeof t), 0);
  EXPECT_EQ(ind, kCursorNull);
  ind = 0;
  ASSERT_EQ(sel->getWString(8, &ind, w, 41), 0);
  EXPECT_EQ(ind, kCursorNull);
  ind = 0;
  ASSERT_EQ(sel->getDate(9, &ind, &dt), 0);
  EXPECT_EQ(ind, kCursorNull);
  EXPECT_EQ(s, 7);
  EXPECT_EQ(i, 7);
  EXPECT_EQ(b, 7);
  EXPECT_EQ(f, 7);
  EXPECT_EQ(d, 7);
  EXPECT_STREQ(t, "kept");
  EXPECT_EQ(w[0], u'k');
  EXPECT_EQ(dt.tm_year, 99);
  for (int col : {10, 11}) {
    ind = 0;
    len = 99;
    ASSERT_EQ(sel->getBlobSegment(col, sizeof back, &ind, &len, back), 0);
    EXPECT_EQ(ind, kCursorNull) << "column " << col;
    EXPECT_EQ(len, 0) << "column " << col;
  }
}

TEST_P(CursorConformance, LongValuesComeInPieces) {
  const std::string value = probe_long_value(2500);
  int32_t id = 0;
  for (const LongValueCase& c : long_value_cases()) {
    ++id;
    const std::string expected = value.substr(0, c.size);
    auto s = Prepare(probe_insert(*d_), kProbeInsertParams);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->setInt(1, 0, id), 0);
    ASSERT_EQ(s->setString(2, 0, "long"), 0);
    ASSERT_EQ(s->setDouble(3, 1, 0), 0);
    ASSERT_EQ(s->setInt64(4, 1, 0), 0);
    ASSERT_EQ(s->setBlob(5, 0, std::span(reinterpret_cast<const unsigned char*>(expected.data()), expected.size())), 0);
    ASSERT_EQ(s->execute(), 0) << "case " << id << ": " << Why(*s);

    auto q = Select(id);
    ASSERT_TRUE(q);
    std::vector<int32_t> sizes;
    std::string back;
    std::vector<unsigned char> buffer(size_t(c.capacity));
    for (int guard = 0; guard < 100; ++guard) {
      int32_t got = -1;
      int ind = -1;
      ASSERT_EQ(q->getBlobSegment(5, c.capacity, &ind, &got, buffer.data()), 0) << Why(*q);
      EXPECT_EQ(ind, 0);
      sizes.push_back(got);
      back.append(reinterpret_cast<const char*>(buffer.data()), size_t(got));
      if (got == 0) break;
    }
    EXPECT_EQ(sizes, c.got) << "case " << id;
    EXPECT_EQ(back, expected) << "case " << id;
  }
}

TEST_P(CursorConformance, ALongValueSetAgainAfterAnExecutionIsTheNewValue) {
  auto s = Prepare(probe_insert(*d_), kProbeInsertParams);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->setString(2, 0, "long"), 0);
  ASSERT_EQ(s->setDouble(3, 1, 0), 0);
  ASSERT_EQ(s->setInt64(4, 1, 0), 0);
  ASSERT_EQ(s->setInt(1, 0, 100), 0);
  const unsigned char abc[] = {'a', 'b', 'c'};
  const unsigned char de[] = {'d', 'e'};
  ASSERT_EQ(s->setBlob(5, 0, abc), 0);
  ASSERT_EQ(s->execute(), 0) << Why(*s);
  ASSERT_EQ(s->setInt(1, 0, 101), 0);
  ASSERT_EQ(s->setBlob(5, 0, de), 0);
  ASSERT_EQ(s->execute(), 0) << Why(*s);

  for (const auto& [id, want] : {std::pair<int32_t, std::string>{100, "abc"}, {101, "de"}}) {
    auto q = Select(id);
    ASSERT_TRUE(q);
    unsigned char buffer[16] = {};
    int32_t got = 0;
    int ind = -1;
    ASSERT_EQ(q->getBlobSegment(5, sizeof buffer, &ind, &got, buffer), 0);
    EXPECT_EQ(ind, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), size_t(got)), want);
  }
}

// A parameter array's long values go with their rows at its execution, sent in pieces
// where the client library does that: a value of several pieces, one of a single byte
// and an empty one each come back as they went.
TEST_P(CursorConformance, LongValuesOfAParameterArrayGoWithTheirRows) {
  const std::string value = probe_long_value(2500);
  const std::string values[] = {value, value.substr(0, 1), std::string()};
  auto s = Prepare(probe_insert(*d_), kProbeInsertParams);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->setArraySize(int32_t(std::size(values))), 0);
  int rc = 0;
  for (size_t k = 0; k < std::size(values) && rc == 0; ++k) {
    ASSERT_EQ(s->setInt(1, 0, int32_t(20 + k)), 0);
    ASSERT_EQ(s->setString(2, 0, "long"), 0);
    ASSERT_EQ(s->setDouble(3, 1, 0), 0);
    ASSERT_EQ(s->setInt64(4, 1, 0), 0);
    const auto* bytes = reinterpret_cast<const unsigned char*>(values[k].data());
    ASSERT_EQ(s->setBlob(5, 0, std::span(bytes, values[k].size())), 0);
    rc = k + 1 == std::size(values) ? s->execute() : s->nextParamRow();
  }
  ASSERT_EQ(rc, 0) << Why(*s);
  for (size_t k = 0; k < std::size(values); ++k) {
    auto q = Select(int32_t(20 + k));
    ASSERT_TRUE(q);
    std::string back;
    unsigned char buffer[1000];
    for (int guard = 0; guard < 100; ++guard) {
      int32_t got = -1;
      int ind = -1;
      ASSERT_EQ(q->getBlobSegment(5, int32_t(sizeof buffer), &ind, &got, buffer), 0) << Why(*q);
      EXPECT_EQ(ind, 0) << "row " << k;
      if (got <= 0) break;
      back.append(reinterpret_cast<const char*>(buffer), size_t(got));
    }
    EXPECT_EQ(back, values[k]) << "row " << k;
  }
}

TEST_P(CursorConformance, DescribeGivesNamesAndClientTypes) {
  auto s = Prepare(probe_select(*d_), kProbeSelectParams);
  ASSERT_TRUE(s);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t* sizes = nullptr;
  ASSERT_EQ(s->getColumnDefs(&count, &defs, &sizes), 0) << Why(*s);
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
  ASSERT_EQ(size_t(count), std::size(want));
  ASSERT_NE(defs, nullptr);
  ASSERT_NE(sizes, nullptr);
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(vyr::core::narrow(defs[i].name),
              vyr::core::narrow(vyr::common::sql_fold_identifier(*d_, want[i].name)));
    bool type_ok = false;
    for (int32_t t : want[i].types) type_ok = type_ok || defs[i].type == t;
    EXPECT_TRUE(type_ok) << vyr::core::narrow(want[i].name) << " came as type " << defs[i].type;
    if (want[i].size >= 0) {
      EXPECT_EQ(defs[i].size, want[i].size) << vyr::core::narrow(want[i].name);
    }
  }
  // The arrays are the caller's.
  std::free(defs);
  std::free(sizes);
  // A change has no result to describe.
  auto insert = Prepare(probe_insert(*d_), kProbeInsertParams);
  ASSERT_TRUE(insert);
  count = 0;
  defs = nullptr;
  EXPECT_EQ(insert->getColumnDefs(&count, &defs, nullptr), QO_NOTHING_TO_DESCRIBE);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(defs, nullptr);
}

TEST_P(CursorConformance, RollbackLeavesNothingAndCommitKeeps) {
  // The primary role's statements wait for its commit or rollback.
  auto c = Prepare(probe_count(*d_), {});
  ASSERT_TRUE(c);
  ASSERT_EQ(Insert(1), 0);
  ASSERT_EQ(c->rollback(), 0) << Why(*c);
  EXPECT_EQ(Count(), 0);
  ASSERT_EQ(Insert(2), 0);
  ASSERT_EQ(c->commit(), 0) << Why(*c);
  EXPECT_EQ(Count(), 1);
  ASSERT_EQ(Insert(3), 0);
  ASSERT_EQ(c->rollback(), 0);
  EXPECT_EQ(Count(), 1);
  ASSERT_EQ(Insert(4), 0);
  ASSERT_EQ(c->commit(), 0);
  EXPECT_EQ(Count(), 2);
}

TEST_P(CursorConformance, EachRoleHasItsOwnTransaction) {
  auto maker = bed_->new_cursor();
  ASSERT_TRUE(maker);
  // A former run's table goes first; nothing to drop is no fault.
  (void)maker->executeImmediate(bed_->instance(), bed_->stream(), shared_drop());
  ASSERT_EQ(maker->prepare(bed_->instance(), bed_->stream(), shared_create(*d_)), 0) << Why(*maker);
  ASSERT_EQ(maker->execute(), 0) << Why(*maker);
  ASSERT_EQ(maker->commit(), 0) << Why(*maker);

  auto primary = Prepare(shared_insert(*d_), kSharedInsertParams, CursorRole::kPrimary);
  auto autonomous = Prepare(shared_insert(*d_), kSharedInsertParams, CursorRole::kAutonomous);
  auto autocommit = Prepare(shared_insert(*d_), kSharedInsertParams, CursorRole::kAutocommit);
  ASSERT_TRUE(primary && autonomous && autocommit);
  // The caller's row waits; the autonomous one commits apart from it.
  ASSERT_EQ(primary->setInt(1, 0, 1), 0);
  ASSERT_EQ(primary->execute(), 0) << Why(*primary);
  ASSERT_EQ(autonomous->setInt(1, 0, 2), 0);
  ASSERT_EQ(autonomous->execute(), 0) << Why(*autonomous);
  ASSERT_EQ(autonomous->commit(), 0) << Why(*autonomous);
  ASSERT_EQ(primary->rollback(), 0) << Why(*primary);
  EXPECT_EQ(Ids(shared_ids(), CursorRole::kPrimary), "2,");
  // The autonomous role's rollback takes back only its own row.
  ASSERT_EQ(primary->setInt(1, 0, 3), 0);
  ASSERT_EQ(primary->execute(), 0) << Why(*primary);
  ASSERT_EQ(autonomous->setInt(1, 0, 4), 0);
  ASSERT_EQ(autonomous->execute(), 0) << Why(*autonomous);
  ASSERT_EQ(autonomous->rollback(), 0) << Why(*autonomous);
  ASSERT_EQ(primary->commit(), 0) << Why(*primary);
  // Where the autonomous role commits each statement, its rollback has nothing to take.
  const std::string kept = bed_->autonomous_commits_each_statement() ? "2,3,4," : "2,3,";
  EXPECT_EQ(Ids(shared_ids(), CursorRole::kAutonomous), kept);
  // The autocommit role's row is there at once for the others, and no rollback takes it
  // back.
  ASSERT_EQ(autocommit->setInt(1, 0, 5), 0);
  ASSERT_EQ(autocommit->execute(), 0) << Why(*autocommit);
  ASSERT_EQ(autocommit->rollback(), 0);
  ASSERT_EQ(primary->rollback(), 0);
  EXPECT_EQ(Ids(shared_ids(), CursorRole::kPrimary), kept + "5,");
  // A cursor with a transaction of its own ends only that one: its rollback takes its
  // row back, its commit keeps it, whatever the caller's transaction does after.
  auto own = Prepare(shared_insert(*d_), kSharedInsertParams, CursorRole::kOwnTransaction);
  ASSERT_TRUE(own);
  ASSERT_EQ(own->setInt(1, 0, 6), 0);
  ASSERT_EQ(own->execute(), 0) << Why(*own);
  ASSERT_EQ(own->rollback(), 0) << Why(*own);
  ASSERT_EQ(own->setInt(1, 0, 7), 0);
  ASSERT_EQ(own->execute(), 0) << Why(*own);
  ASSERT_EQ(own->commit(), 0) << Why(*own);
  ASSERT_EQ(primary->rollback(), 0);
  // The primary connection's other roles are in the caller's transaction.
  int32_t id = 8;
  for (const CursorRole role : {CursorRole::kPrimaryDefault, CursorRole::kPrimaryKeyset, CursorRole::kForwardOnly}) {
    auto on_primary = Prepare(shared_insert(*d_), kSharedInsertParams, role);
    ASSERT_TRUE(on_primary);
    ASSERT_EQ(on_primary->setInt(1, 0, id), 0);
    ASSERT_EQ(on_primary->execute(), 0) << "role " << int(role) << ": " << Why(*on_primary);
    ++id;
  }
  ASSERT_EQ(primary->rollback(), 0) << Why(*primary);
  // A pooled cursor's commit ends its own transaction.
  auto pooled = Prepare(shared_insert(*d_), kSharedInsertParams, CursorRole::kPooledDefault);
  ASSERT_TRUE(pooled);
  ASSERT_EQ(pooled->setInt(1, 0, 11), 0);
  ASSERT_EQ(pooled->execute(), 0) << Why(*pooled);
  ASSERT_EQ(pooled->commit(), 0) << Why(*pooled);
  EXPECT_EQ(Ids(shared_ids(), CursorRole::kPrimary), kept + "5,7,11,");

  ASSERT_EQ(maker->executeImmediate(bed_->instance(), bed_->stream(), shared_drop()), 0) << Why(*maker);
  ASSERT_EQ(maker->commit(), 0) << Why(*maker);
}

TEST_P(CursorConformance, UniqueViolationFillsTheErrorRecordAndLosesNothingElse) {
  auto c = Prepare(probe_count(*d_), {});
  ASSERT_TRUE(c);
  ASSERT_EQ(Insert(1), 0);
  ASSERT_EQ(c->commit(), 0);
  ASSERT_EQ(Insert(2), 0);
  const CursorFailure want = bed_->unique_violation();
  EXPECT_EQ(Insert(1), want.code);
  ExpectError(last_error_, want);
  // The failed statement undid only itself: the transaction's earlier row commits.
  ASSERT_EQ(c->commit(), 0) << Why(*c);
  EXPECT_EQ(Count(), 2);
}

TEST_P(CursorConformance, SyntaxErrorFillsTheErrorRecord) {
  auto s = bed_->new_cursor();
  ASSERT_TRUE(s);
  // Some drivers find it at prepare, others only at execute.
  int rc = s->prepare(bed_->instance(), bed_->stream(), probe_syntax_error(*d_));
  if (rc == 0) rc = s->execute();
  const CursorFailure want = bed_->syntax_error();
  EXPECT_EQ(rc, want.code);
  ExpectError(s->lastError(), want);
  // The connection goes on.
  EXPECT_EQ(Count(), 0);
}

TEST_P(CursorConformance, FetchPastTheEndKeepsSayingNoMoreRows) {
  ASSERT_EQ(Insert(1), 0);
  ASSERT_EQ(Insert(2), 0);
  auto s = Prepare(probe_ids(*d_), {});
  ASSERT_TRUE(s);
  ASSERT_EQ(s->execute(), 0) << Why(*s);
  int32_t id = 0;
  int ind = -1;
  ASSERT_EQ(s->getInt(1, &ind, &id), 0);
  EXPECT_EQ(id, 1);
  ASSERT_EQ(s->fetch(), 0);
  ASSERT_EQ(s->getInt(1, &ind, &id), 0);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(s->fetch(), QO_NO_MORE_ROWS);
  EXPECT_EQ(s->fetch(), QO_NO_MORE_ROWS);
  // A result with no row says so at execute already.
  auto none = Prepare(probe_select(*d_), kProbeSelectParams);
  ASSERT_TRUE(none);
  ASSERT_EQ(none->setInt(1, 0, 99), 0);
  EXPECT_EQ(none->execute(), QO_NO_MORE_ROWS);
  EXPECT_EQ(none->fetch(), QO_NO_MORE_ROWS);
}

TEST_P(CursorConformance, UnsetMarkerIsRefusedBeforeAnythingIsSent) {
  auto s = Prepare(probe_insert(*d_), kProbeInsertParams);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->setInt(1, 0, 5), 0);
  ASSERT_EQ(s->setString(2, 0, "no data"), 0);
  ASSERT_EQ(s->setDouble(3, 1, 0), 0);
  ASSERT_EQ(s->setInt64(4, 1, 0), 0);
  EXPECT_EQ(s->execute(), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(s->lastError().code, QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(Count(), 0);
}

TEST_P(CursorConformance, RowsetsBringEveryRowInOrder) {
  for (int32_t id = 1; id <= 5; ++id) ASSERT_EQ(Insert(id), 0) << id;
  for (int32_t rowset : {1, 2, 5, 10}) {
    auto s = Prepare(probe_ids(*d_), {});
    ASSERT_TRUE(s);
    std::string got;
    int rc = s->executeRowset(rowset);
    while (rc == 0) {
      int32_t id = 0;
      int ind = -1;
      ASSERT_EQ(s->getInt(1, &ind, &id), 0);
      got += std::to_string(id) + ",";
      rc = s->fetch();
    }
    EXPECT_EQ(rc, QO_NO_MORE_ROWS) << Why(*s);
    EXPECT_EQ(got, "1,2,3,4,5,") << "rowset " << rowset;
  }
}

TEST_P(CursorConformance, ParameterArrayStopsAtItsFailingRow) {
  ASSERT_EQ(Insert(3, "there before"), 0);
  // Rows 1 and 2 go, row 3 is a duplicate, row 4 is never reached.
  auto s = Prepare(probe_insert(*d_), kProbeInsertParams);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->setArraySize(4), 0);
  int rc = 0;
  for (int32_t id = 1; id <= 4 && rc == 0; ++id) {
    ASSERT_EQ(s->setInt(1, 0, id), 0);
    ASSERT_EQ(s->setString(2, 0, "array"), 0);
    ASSERT_EQ(s->setDouble(3, 0, id * 0.5), 0);
    ASSERT_EQ(s->setInt64(4, 1, 0), 0);
    ASSERT_EQ(s->setBlob(5, 1, {}), 0);
    rc = id == 4 ? s->execute() : s->nextParamRow();
  }
  const CursorFailure want = bed_->unique_violation();
  EXPECT_EQ(rc, want.code);
  ExpectError(s->lastError(), want);
  EXPECT_EQ(Ids(probe_ids(*d_), CursorRole::kPrimary), "1,2,3,");
  // Row 3 is still the one there before.
  auto q = Select(3);
  ASSERT_TRUE(q);
  char label[41] = {};
  int ind = -1;
  ASSERT_EQ(q->getString(2, &ind, label, sizeof label), 0);
  EXPECT_STREQ(label, "there before");

  // An array without a failure: every row goes.
  auto t = Prepare(probe_insert(*d_), kProbeInsertParams);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->setArraySize(3), 0);
  rc = 0;
  for (int32_t id = 10; id <= 12 && rc == 0; ++id) {
    ASSERT_EQ(t->setInt(1, 0, id), 0);
    ASSERT_EQ(t->setString(2, 0, "array"), 0);
    ASSERT_EQ(t->setDouble(3, 1, 0), 0);
    ASSERT_EQ(t->setInt64(4, 0, id), 0);
    ASSERT_EQ(t->setBlob(5, 1, {}), 0);
    rc = id == 12 ? t->execute() : t->nextParamRow();
  }
  ASSERT_EQ(rc, 0) << Why(*t);
  EXPECT_EQ(Ids(probe_ids(*d_), CursorRole::kPrimary), "1,2,3,10,11,12,");
}

TEST_P(CursorConformance, ProcedureCallGivesItsOutputsAndReturnValue) {
  const CursorCallTexts texts = bed_->call_texts();
  auto maker = bed_->new_cursor();
  ASSERT_TRUE(maker);
  (void)maker->executeImmediate(bed_->instance(), bed_->stream(), texts.drop);
  ASSERT_EQ(maker->executeImmediate(bed_->instance(), bed_->stream(), texts.create), 0) << Why(*maker);

  auto call = bed_->new_cursor();
  ASSERT_TRUE(call);
  ASSERT_EQ(call->prepareCall(bed_->instance(), bed_->stream(), texts.call, kCallParams, true), 0) << Why(*call);
  for (const int32_t a : {41, -7}) {
    ASSERT_EQ(call->setInt(1, 0, a), 0);
    ASSERT_EQ(call->setInt64(2, 0, 4000000000LL + a), 0);
    ASSERT_EQ(call->execute(), 0) << Why(*call);
    int32_t ret = 0;
    ASSERT_EQ(call->getReturnValue(&ret), 0) << Why(*call);
    EXPECT_EQ(ret, a + 1);
    int ind = -1;
    int64_t b = 0;
    ASSERT_EQ(call->getParamInt64(2, &ind, &b), 0) << Why(*call);
    EXPECT_EQ(ind, 0);
    EXPECT_EQ(b, (4000000000LL + a) * 2);
    VYRWCHAR c[41] = {};
    ind = -1;
    ASSERT_EQ(call->getParamWString(3, &ind, c, 41), 0) << Why(*call);
    EXPECT_EQ(ind, 0);
    EXPECT_EQ(vyr::core::narrow(c), "got " + std::to_string(a));
  }
  // An input parameter has no output to read.
  int64_t none = 0;
  int ind = -1;
  EXPECT_EQ(call->getParamInt64(1, &ind, &none), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(call->getParamInt64(4, &ind, &none), QO_INVALID_PARAM_VALUE);
}

TEST_P(CursorConformance, LostConnectionInTheMiddleOfAFetchIsSaidAndTheOtherRolesGoOn) {
  for (int32_t id = 1; id <= 5; ++id) ASSERT_EQ(Insert(id), 0) << id;
  // A table on the autonomous role's connection, which the loss of the primary spares.
  auto maker = bed_->new_cursor();
  ASSERT_TRUE(maker);
  if (maker->prepare(bed_->instance(), bed_->stream(), shared_drop(), CursorRole::kAutonomous) == 0)
    (void)maker->execute();
  ASSERT_EQ(maker->prepare(bed_->instance(), bed_->stream(), shared_create(*d_), CursorRole::kAutonomous), 0)
      << Why(*maker);
  ASSERT_EQ(maker->execute(), 0) << Why(*maker);
  auto other = Prepare(shared_insert(*d_), kSharedInsertParams, CursorRole::kAutonomous);
  ASSERT_TRUE(other);
  ASSERT_EQ(other->setInt(1, 0, 6), 0);
  ASSERT_EQ(other->execute(), 0) << Why(*other);
  ASSERT_EQ(other->commit(), 0) << Why(*other);

  auto s = Prepare(probe_ids(*d_), {});
  ASSERT_TRUE(s);
  ASSERT_EQ(s->executeRowset(2), 0) << Why(*s);
  std::string why;
  ASSERT_TRUE(bed_->break_connection(CursorRole::kPrimary, &why)) << why;
  const CursorFailure want = bed_->lost_connection();
  // Rows the client library holds already may still come; then the end, or the loss.
  int rc = 0, rows = 1;
  while ((rc = s->fetch()) == 0) ++rows;
  EXPECT_LE(rows, 5);
  if (rc != QO_NO_MORE_ROWS) {
    EXPECT_EQ(rc, want.code);
    ExpectError(s->lastError(), want);
  }
  // The next statement on that connection says it is lost.
  auto next = bed_->new_cursor();
  ASSERT_TRUE(next);
  rc = next->prepareWithParams(bed_->instance(), bed_->stream(), probe_select(*d_), kProbeSelectParams,
                               CursorRole::kPrimary);
  if (rc == 0) {
    ASSERT_EQ(next->setInt(1, 0, 1), 0);
    rc = next->execute();
  }
  EXPECT_EQ(rc, want.code);
  ExpectError(next->lastError(), want);
  // A role on a connection of its own is not touched.
  EXPECT_EQ(Ids(shared_ids(), CursorRole::kAutonomous), "6,");
  ASSERT_EQ(maker->prepare(bed_->instance(), bed_->stream(), shared_drop(), CursorRole::kAutonomous), 0)
      << Why(*maker);
  ASSERT_EQ(maker->execute(), 0) << Why(*maker);
  ASSERT_EQ(maker->commit(), 0) << Why(*maker);
  if (!bed_->reconnect(&why)) {
    std::cout << "no reconnect: " << why << "\n";
    return;
  }
  // Connected again: the instance works, the temporary table went with the session.
  auto again = bed_->new_cursor();
  ASSERT_TRUE(again);
  ASSERT_EQ(again->executeImmediate(bed_->instance(), bed_->stream(), probe_create(*d_)), 0) << Why(*again);
  EXPECT_EQ(Count(), 0);
}

}  // namespace vyr::testing
