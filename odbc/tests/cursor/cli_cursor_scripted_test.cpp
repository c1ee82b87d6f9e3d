// The CLI cursor through the real driver manager and the scripted driver registered
// under the SQL Server, DB2 and Informix driver names: values of every kind as sent and
// read, long values in pieces, rowsets, a parameter array stopped by its failing row,
// output parameters and the return value, each role's connection and transaction, a
// connection found lost with its error record, and columns read as the caller declares
// them. The profile keeps SQL Server's defaults
// (an array in one execution, an autonomous connection that commits each statement).
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_bed_profile.h"
#include "scripted_drivers.h"
#include "vyr/core/wstring.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/scripted.h"

namespace {

using vyr::common::CursorParam;
using vyr::common::CursorRole;
using vyr::common::ParamDirection;
using vyr::odbc::CliCursor;

using clitest::driver_dir;
using clitest::driver_names;

class CliCursorScripted : public ::testing::TestWithParam<std::string> {
 protected:
  CliCursorScripted() : odbc_(driver_dir(), driver_names()) {}
  void SetUp() override {
    ASSERT_TRUE(odbc_.ok()) << odbc_.why();
    // SQL Server's switches: the program's other cases set their own.
    clitest::profile.autonomous_autocommit = true;
    clitest::profile.refuse_unset_markers = false;
    clitest::profile.array_row_by_row = false;
    bed_.connect_string = vyr::core::widen("Driver={" + GetParam() + "};Server=host1;UID=editor1;PWD=secret");
    vyr::odbc::CliSession& s = bed_.session;
    s.isolation_model = 2;
    s.default_cursor_limit = 8;
    ASSERT_TRUE(SQL_SUCCEEDED(vyr::odbc::cli_allocate_environment(&s.environment)));
    ASSERT_EQ(clitest::connect(&bed_, &s.primary), 0);
    ASSERT_TRUE(SQL_SUCCEEDED(vyr::odbc::cli_set_connect_attr(s.primary, SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF)));
  }
  void TearDown() override {
    vyr::odbc::CliSession& s = bed_.session;
    vyr::odbc::cli_pool_free(&s);
    vyr::odbc::cli_free_connection(&s.autonomous, true);
    vyr::odbc::cli_free_connection(&s.primary, true);
    vyr::odbc::cli_free_environment(&s.environment);
    EXPECT_EQ(odbc_.faults(), "") << "the scripted driver saw faults";
  }
  DB_INSTANCE* inst() { return reinterpret_cast<DB_INSTANCE*>(&bed_); }
  static std::string Why(const CliCursor& c) {
    const vyr::common::CursorError& e = c.lastError();
    return "code " + std::to_string(e.code) + " [" + e.sqlstate + "] " + std::to_string(e.native) + " " +
           vyr::core::narrow(e.message);
  }

  vyr::odbc::ScriptedOdbc odbc_;
  clitest::BedInstance bed_;
};

const CursorParam kKinds[] = {{DB_CT_SMALLINT, 0}, {DB_CT_INTEGER, 0}, {DB_CT_INT64, 0}, {DB_CT_FLOAT, 0},
                              {DB_CT_DOUBLE, 0},   {DB_CT_STRING, 20}, {DB_CT_NSTRING, 20}, {DB_CT_DATE, 0},
                              {DB_CT_BLOB, 0},     {DB_CT_NCLOB, 0}};

TEST_P(CliCursorScripted, EveryValueKindGoesAsSetAndComesBackAsRead) {
  odbc_.expect("INSERT INTO t (s, i, b, f, d, t, w, dt, bl, nc) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  odbc_.binds({"7", "-12", "9007199254740993", "<null>", "-2.75", "north", "Z\xc3\xbcrich", "2039-03-27 01:30:00.0",
               std::string("\0\x01\x02\xff", 4), "long \xc3\xbc"});
  CliCursor c;
  ASSERT_EQ(c.prepareWithParams(inst(), nullptr,
                                u"INSERT INTO t (s, i, b, f, d, t, w, dt, bl, nc) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                kKinds),
            0)
      << Why(c);
  vyr::common::CursorTime when;
  when.tm_year = 2039 - 1900, when.tm_mon = 2, when.tm_mday = 27, when.tm_hour = 1, when.tm_min = 30;
  const unsigned char bytes[] = {0, 1, 2, 0xff};
  // Markers set out of order; the NULL leaves the value alone.
  ASSERT_EQ(c.setNClob(10, 0, u"long \u00fc"), 0);
  ASSERT_EQ(c.setBlob(9, 0, bytes), 0);
  ASSERT_EQ(c.setDate(8, 0, &when), 0);
  ASSERT_EQ(c.setWString(7, 0, u"Z\u00fcrich"), 0);
  ASSERT_EQ(c.setString(6, 0, "north"), 0);
  ASSERT_EQ(c.setDouble(5, 0, -2.75), 0);
  ASSERT_EQ(c.setFloat(4, 1, 0.5f), 0);
  ASSERT_EQ(c.setInt64(3, 0, 9007199254740993LL), 0);
  ASSERT_EQ(c.setInt(2, 0, -12), 0);
  ASSERT_EQ(c.setShort(1, 0, 7), 0);
  ASSERT_EQ(c.execute(), 0) << Why(c);
  const std::string sent = odbc_.params_log();
  for (const char* want : {"1=7;", "2=-12;", "3=9007199254740993;", "4=<null>;", "5=-2.75;", "6=north;",
                           "7=Z\xc3\xbcrich;", "9=" /* bytes below */, "10=long \xc3\xbc;"})
    EXPECT_NE(sent.find(want), std::string::npos) << want << " in " << sent;
  EXPECT_NE(sent.find(std::string("9=") + std::string(reinterpret_cast<const char*>(bytes), 4) + ";"),
            std::string::npos)
      << sent;

  odbc_.expect("SELECT s, i, b, f, d, t, w, dt FROM t");
  odbc_.column("s", SQL_SMALLINT, 5, 0, true);
  odbc_.column("i", SQL_INTEGER, 10, 0, true);
  odbc_.column("b", SQL_BIGINT, 19, 0, true);
  odbc_.column("f", SQL_REAL, 24, 0, true);
  odbc_.column("d", SQL_DOUBLE, 53, 0, true);
  odbc_.column("t", SQL_VARCHAR, 20, 0, true);
  odbc_.column("w", SQL_WVARCHAR, 20, 0, true);
  odbc_.column("dt", SQL_TYPE_TIMESTAMP, 23, 3, true);
  odbc_.row({"7", "-12", "9007199254740993", nullptr, "-2.75", "north", "Z\xc3\xbcrich", "2039-03-27 01:30:00"});
  CliCursor q;
  ASSERT_EQ(q.prepare(inst(), nullptr, u"SELECT s, i, b, f, d, t, w, dt FROM t"), 0) << Why(q);
  ASSERT_EQ(q.execute(), 0) << Why(q);
  int ind = -1;
  int16_t s = 0;
  ASSERT_EQ(q.getShort(1, &ind, &s), 0);
  EXPECT_EQ(ind, 0);
  EXPECT_EQ(s, 7);
  int32_t i = 0;
  ASSERT_EQ(q.getInt(2, &ind, &i), 0);
  EXPECT_EQ(i, -12);
  int64_t b = 0;
  ASSERT_EQ(q.getInt64(3, &ind, &b), 0);
  EXPECT_EQ(b, 9007199254740993LL);
  float f = 3.0f;
  ASSERT_EQ(q.getFloat(4, &ind, &f), 0);
  EXPECT_EQ(ind, vyr::common::kCursorNull);
  EXPECT_EQ(f, 3.0f) << "a NULL leaves the value alone";
  double d = 0;
  ASSERT_EQ(q.getDouble(5, &ind, &d), 0);
  EXPECT_EQ(d, -2.75);
  char t[21] = {};
  ASSERT_EQ(q.getString(6, &ind, t, sizeof t), 0);
  EXPECT_STREQ(t, "north");
  VYRWCHAR w[21] = {};
  ASSERT_EQ(q.getWString(7, &ind, w, 21), 0);
  EXPECT_EQ(std::u16string(w), u"Z\u00fcrich");
  vyr::common::CursorTime got;
  ASSERT_EQ(q.getDate(8, &ind, &got), 0);
  EXPECT_EQ(got.tm_year, when.tm_year);
  EXPECT_EQ(got.tm_mon, when.tm_mon);
  EXPECT_EQ(got.tm_mday, 27);
  EXPECT_EQ(got.tm_hour, 1);
  EXPECT_EQ(got.tm_min, 30);
  EXPECT_EQ(got.tm_wday, 0) << "27 March 2039 is a Sunday";
  EXPECT_EQ(got.tm_yday, 85);
  EXPECT_EQ(q.fetch(), QO_NO_MORE_ROWS);
}

// A text longer than its marker is refused before anything is sent, never cut: a cut
// value would be stored wrong or match a row it does not name.
TEST_P(CliCursorScripted, TextLongerThanItsMarkerIsRefusedNotCut) {
  const CursorParam kinds[] = {{DB_CT_STRING, 5}, {DB_CT_NSTRING, 5}};
  odbc_.expect("SELECT 1 FROM t WHERE a = ? AND b = ?");
  odbc_.binds({"abcde", "\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc"});
  CliCursor c;
  ASSERT_EQ(c.prepareWithParams(inst(), nullptr, u"SELECT 1 FROM t WHERE a = ? AND b = ?", kinds), 0) << Why(c);
  EXPECT_EQ(c.setString(1, 0, "abcdef"), QO_NAME_TOO_LONG);
  EXPECT_EQ(c.setWString(2, 0, u"\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc"), QO_NAME_TOO_LONG);
  // At the size they go whole.
  ASSERT_EQ(c.setString(1, 0, "abcde"), 0);
  ASSERT_EQ(c.setWString(2, 0, u"\u00fc\u00fc\u00fc\u00fc\u00fc"), 0);
  ASSERT_EQ(c.execute(), 0) << Why(c);
  EXPECT_EQ(c.fetch(), QO_NO_MORE_ROWS);
}

TEST_P(CliCursorScripted, LongValueComesInPiecesOfTheSizeAsked) {
  const std::string value(2500, 'q');
  odbc_.expect("SELECT data FROM t");
  odbc_.column("data", SQL_LONGVARBINARY, 0, 0, true);
  odbc_.row_bytes({value});
  odbc_.row_bytes({""}, {true});
  CliCursor c;
  ASSERT_EQ(c.prepare(inst(), nullptr, u"SELECT data FROM t"), 0) << Why(c);
  ASSERT_EQ(c.execute(), 0) << Why(c);
  std::vector<int32_t> got;
  std::string read;
  for (;;) {
    unsigned char piece[1000];
    int ind = -1;
    int32_t len = -1;
    ASSERT_EQ(c.getBlobSegment(1, 1000, &ind, &len, piece), 0);
    got.push_back(len);
    read.append(reinterpret_cast<const char*>(piece), size_t(len));
    if (len == 0) break;
  }
  EXPECT_EQ(got, (std::vector<int32_t>{1000, 1000, 500, 0}));
  EXPECT_EQ(read, value);
  ASSERT_EQ(c.fetch(), 0);
  int ind = -1;
  int32_t len = -1;
  unsigned char piece[10];
  ASSERT_EQ(c.getBlobSegment(1, 10, &ind, &len, piece), 0);
  EXPECT_EQ(ind, vyr::common::kCursorNull);
  EXPECT_EQ(c.fetch(), QO_NO_MORE_ROWS);
}

TEST_P(CliCursorScripted, RowsetsBringEveryRowInOrder) {
  for (int32_t rowset : {1, 2, 5, 10}) {
    SCOPED_TRACE(rowset);
    odbc_.expect("SELECT id FROM t ORDER BY id");
    odbc_.column("id", SQL_INTEGER, 10, 0, false);
    for (const char* id : {"1", "2", "3", "4", "5"}) odbc_.row({id});
    CliCursor c;
    ASSERT_EQ(c.prepare(inst(), nullptr, u"SELECT id FROM t ORDER BY id"), 0) << Why(c);
    std::string got;
    int rc = c.executeRowset(rowset);
    while (rc == 0) {
      int32_t id = 0;
      int ind = -1;
      ASSERT_EQ(c.getInt(1, &ind, &id), 0);
      got += std::to_string(id) + ",";
      rc = c.fetch();
    }
    EXPECT_EQ(rc, QO_NO_MORE_ROWS) << Why(c);
    EXPECT_EQ(got, "1,2,3,4,5,");
  }
}

TEST_P(CliCursorScripted, ParameterArrayFailingRowGivesTheErrorRecord) {
  const CursorParam params[] = {{DB_CT_INTEGER, 0}, {DB_CT_BLOB, 0}};
  odbc_.expect("INSERT INTO t (id, data) VALUES (?, ?)");
  for (int id = 1; id <= 3; ++id) odbc_.binds({std::to_string(id), std::string(size_t(id) * 100, 'z')});
  odbc_.fail("23505", 2627, "Violation of PRIMARY KEY constraint: duplicate key 3");
  CliCursor c;
  ASSERT_EQ(c.prepareWithParams(inst(), nullptr, u"INSERT INTO t (id, data) VALUES (?, ?)", params), 0) << Why(c);
  ASSERT_EQ(c.setArraySize(3), 0);
  const std::string long_value(70000, 'z');
  int rc = 0;
  for (int32_t id = 1; id <= 3 && rc == 0; ++id) {
    ASSERT_EQ(c.setInt(1, 0, id), 0);
    ASSERT_EQ(c.setBlob(2, 0, std::span(reinterpret_cast<const unsigned char*>(long_value.data()), size_t(id) * 100)),
              0);
    rc = id == 3 ? c.execute() : c.nextParamRow();
  }
  EXPECT_EQ(rc, QO_UNIQUE_VIOLATION);
  EXPECT_EQ(c.lastError().code, QO_UNIQUE_VIOLATION);
  EXPECT_STREQ(c.lastError().sqlstate, "23505");
  EXPECT_EQ(c.lastError().native, 2627);
  EXPECT_NE(c.lastError().message.find(u"duplicate key 3"), std::u16string::npos) << Why(c);
  // Every row went to the driver, its long value in pieces at execution.
  const std::string sent = odbc_.params_log();
  for (int id = 1; id <= 3; ++id)
    EXPECT_NE(sent.find("1=" + std::to_string(id) + ";2=" + std::string(size_t(id) * 100, 'z') + ";"),
              std::string::npos)
        << sent.substr(0, 200);
}

// SQL Server's driver goes on past a failing row of an array and answers the execution
// with SQL_SUCCESS_WITH_INFO: the row's status alone says it failed. The execution is
// that row's failure, whichever row it is and whether the rows' long values go in pieces.
TEST_P(CliCursorScripted, ParameterArrayRowFailingWhileTheArrayGoesOnIsTheExecutionsFailure) {
  struct Case {
    int failing_row;
    bool long_values;
  };
  for (const Case k : {Case{2, false}, Case{1, false}, Case{3, true}}) {
    SCOPED_TRACE("row " + std::to_string(k.failing_row) + (k.long_values ? ", long values" : ""));
    odbc_.reset();
    const CursorParam plain[] = {{DB_CT_INTEGER, 0}, {DB_CT_STRING, 8}};
    const CursorParam longs[] = {{DB_CT_INTEGER, 0}, {DB_CT_BLOB, 0}};
    odbc_.expect("INSERT INTO t (id, data) VALUES (?, ?)");
    for (int id = 1; id <= 3; ++id) odbc_.binds({std::to_string(id), "v" + std::to_string(id)});
    odbc_.fail_array_row_going_on(k.failing_row, "23000", 2627, "Violation of PRIMARY KEY constraint: duplicate key");
    CliCursor c;
    ASSERT_EQ(c.prepareWithParams(inst(), nullptr, u"INSERT INTO t (id, data) VALUES (?, ?)",
                                  k.long_values ? std::span<const CursorParam>(longs) : std::span<const CursorParam>(plain)),
              0)
        << Why(c);
    ASSERT_EQ(c.setArraySize(3), 0);
    int rc = 0;
    int32_t rows = -1;
    for (int32_t id = 1; id <= 3 && rc == 0; ++id) {
      const std::string v = "v" + std::to_string(id);
      ASSERT_EQ(c.setInt(1, 0, id), 0);
      ASSERT_EQ(k.long_values ? c.setBlob(2, 0, std::span(reinterpret_cast<const unsigned char*>(v.data()), v.size()))
                              : c.setString(2, 0, v.c_str()),
                0);
      rc = id == 3 ? c.executeEx(1, &rows) : c.nextParamRow();
    }
    EXPECT_EQ(rc, QO_UNIQUE_VIOLATION) << Why(c);
    EXPECT_STREQ(c.lastError().sqlstate, "23000");
    EXPECT_EQ(c.lastError().native, 2627);
    EXPECT_NE(c.lastError().message.find(u"duplicate key"), std::u16string::npos) << Why(c);
    // The next statement on the cursor sends its own one row, not the array's rows again.
    odbc_.expect("INSERT INTO t (id, data) VALUES (?, ?)");
    odbc_.binds({"7", "v7"});
    ASSERT_EQ(c.prepareWithParams(inst(), nullptr, u"INSERT INTO t (id, data) VALUES (?, ?)",
                                  k.long_values ? std::span<const CursorParam>(longs) : std::span<const CursorParam>(plain)),
              0)
        << Why(c);
    ASSERT_EQ(c.setInt(1, 0, 7), 0);
    const std::string v7 = "v7";
    ASSERT_EQ(k.long_values ? c.setBlob(2, 0, std::span(reinterpret_cast<const unsigned char*>(v7.data()), v7.size()))
                            : c.setString(2, 0, v7.c_str()),
              0);
    EXPECT_EQ(c.execute(), 0) << Why(c);
    EXPECT_EQ(odbc_.faults(), "");
  }
}

// A statement prepared on the cursor after an array ran sends its one row: the handle's
// row count of the array is not left to send the array's rows from past its buffer.
TEST_P(CliCursorScripted, AStatementPreparedAfterAnArraySendsOnlyItsOwnRow) {
  const CursorParam params[] = {{DB_CT_INTEGER, 0}};
  odbc_.expect("INSERT INTO t (id) VALUES (?)");
  for (const char* id : {"1", "2", "3"}) odbc_.binds({id});
  odbc_.expect("DELETE FROM t WHERE id = ?");
  odbc_.binds({"2"});
  CliCursor c;
  ASSERT_EQ(c.prepareWithParams(inst(), nullptr, u"INSERT INTO t (id) VALUES (?)", params), 0) << Why(c);
  ASSERT_EQ(c.setArraySize(3), 0);
  for (int32_t id = 1; id <= 3; ++id) {
    ASSERT_EQ(c.setInt(1, 0, id), 0);
    ASSERT_EQ(id == 3 ? c.execute() : c.nextParamRow(), 0) << Why(c);
  }
  ASSERT_EQ(c.prepareWithParams(inst(), nullptr, u"DELETE FROM t WHERE id = ?", params), 0) << Why(c);
  ASSERT_EQ(c.setInt(1, 0, 2), 0);
  EXPECT_EQ(c.execute(), 0) << Why(c);
  EXPECT_EQ(odbc_.params_log(), "1=1;\n1=2;\n1=3;\n1=2;\n");
}

TEST_P(CliCursorScripted, ProcedureCallGivesItsOutputsAndReturnValue) {
  const CursorParam params[] = {{DB_CT_INTEGER, 0, ParamDirection::kInput},
                                {DB_CT_INT64, 0, ParamDirection::kInputOutput},
                                {DB_CT_NSTRING, 40, ParamDirection::kOutput}};
  odbc_.expect("{? = call p(?, ?, ?)}");
  odbc_.binds({"<out>", "41", "4000000041", "<out>"});
  odbc_.output(1, "42");
  odbc_.output(3, "8000000082");
  odbc_.output(4, "got 41");
  CliCursor c;
  ASSERT_EQ(c.prepareCall(inst(), nullptr, u"{? = call p(?, ?, ?)}", params, true), 0) << Why(c);
  ASSERT_EQ(c.setInt(1, 0, 41), 0);
  ASSERT_EQ(c.setInt64(2, 0, 4000000041LL), 0);
  ASSERT_EQ(c.execute(), 0) << Why(c);
  int32_t ret = 0;
  ASSERT_EQ(c.getReturnValue(&ret), 0);
  EXPECT_EQ(ret, 42);
  int ind = -1;
  int64_t b = 0;
  ASSERT_EQ(c.getParamInt64(2, &ind, &b), 0);
  EXPECT_EQ(ind, 0);
  EXPECT_EQ(b, 8000000082LL);
  VYRWCHAR text[41] = {};
  ASSERT_EQ(c.getParamWString(3, &ind, text, 41), 0);
  EXPECT_EQ(std::u16string(text), u"got 41");
  int64_t none = 0;
  EXPECT_EQ(c.getParamInt64(1, &ind, &none), QO_INVALID_PARAM_VALUE) << "an input has no output";
  EXPECT_EQ(c.getParamInt64(4, &ind, &none), QO_INVALID_PARAM_VALUE);
  EXPECT_NE(odbc_.params_log().find("2=41;3=4000000041;"), std::string::npos) << odbc_.params_log();
}

TEST_P(CliCursorScripted, EachRoleEndsTheTransactionOfItsOwnConnection) {
  // The primary role's commit and rollback are the caller's (the profile's); a pooled
  // own-transaction connection ends its own; the autocommit role has none to end.
  const vyr::odbc::ScriptedCounts before = odbc_.counts();
  odbc_.expect("INSERT INTO t (id) VALUES (1)");
  CliCursor own;
  ASSERT_EQ(own.prepare(inst(), nullptr, u"INSERT INTO t (id) VALUES (1)", CursorRole::kOwnTransaction), 0) << Why(own);
  ASSERT_NE(own.connection()->connection, bed_.session.primary) << "a connection of its own";
  ASSERT_EQ(own.execute(), 0) << Why(own);
  const int commits = odbc_.counts().commits;
  ASSERT_EQ(own.rollback(), 0);
  EXPECT_EQ(odbc_.counts().rollbacks, before.rollbacks + 1);
  odbc_.expect("INSERT INTO t (id) VALUES (2)");
  CliCursor autocommit;
  ASSERT_EQ(autocommit.prepare(inst(), nullptr, u"INSERT INTO t (id) VALUES (2)", CursorRole::kAutocommit), 0)
      << Why(autocommit);
  ASSERT_EQ(autocommit.execute(), 0) << Why(autocommit);
  ASSERT_EQ(autocommit.commit(), 0);
  EXPECT_EQ(odbc_.counts().commits, commits) << "nothing to end on an autocommit connection";
  EXPECT_GT(odbc_.counts().autocommit_on, before.autocommit_on);
  odbc_.expect("INSERT INTO t (id) VALUES (3)");
  CliCursor primary;
  ASSERT_EQ(primary.prepare(inst(), nullptr, u"INSERT INTO t (id) VALUES (3)"), 0) << Why(primary);
  EXPECT_EQ(primary.connection()->connection, bed_.session.primary);
  ASSERT_EQ(primary.execute(), 0) << Why(primary);
  ASSERT_EQ(primary.commit(), 0);
  EXPECT_EQ(odbc_.counts().commits, commits + 1);
  // A released pooled connection is committed and kept for the next cursor.
  own.close();
  autocommit.close();
  EXPECT_EQ(bed_.session.open_default_cursors, 0);
  ASSERT_NE(bed_.session.pool, nullptr);
  EXPECT_EQ(bed_.session.pool->free, 1);
}

TEST_P(CliCursorScripted, LostConnectionIsSaidWithItsErrorRecord) {
  odbc_.expect("SELECT id FROM t ORDER BY id");
  odbc_.column("id", SQL_INTEGER, 10, 0, false);
  for (const char* id : {"1", "2", "3"}) odbc_.row({id});
  CliCursor c;
  ASSERT_EQ(c.prepare(inst(), nullptr, u"SELECT id FROM t ORDER BY id"), 0) << Why(c);
  ASSERT_EQ(c.executeRowset(2), 0) << Why(c);
  ASSERT_EQ(c.fetch(), 0);
  // The session goes: the next statement says so, with the driver's record.
  odbc_.expect("SELECT id FROM t WHERE id = 1");
  odbc_.fail("08S01", 10054, "Communication link failure");
  CliCursor next;
  ASSERT_EQ(next.prepare(inst(), nullptr, u"SELECT id FROM t WHERE id = 1"), 0) << Why(next);
  EXPECT_EQ(next.execute(), QO_DB_CONNECTION_LOST);
  EXPECT_EQ(next.lastError().code, QO_DB_CONNECTION_LOST);
  EXPECT_STREQ(next.lastError().sqlstate, "08S01");
  EXPECT_EQ(next.lastError().native, 10054);
  EXPECT_EQ(next.lastError().message.find(u"Communication link failure") != std::u16string::npos, true) << Why(next);
  // A driver that reports the loss as a general error is read by the dead connection.
  odbc_.expect("SELECT id FROM t WHERE id = 2");
  odbc_.fail("HY000", 1, "server closed the connection");
  odbc_.connection_dead(true);
  CliCursor again;
  ASSERT_EQ(again.prepare(inst(), nullptr, u"SELECT id FROM t WHERE id = 2"), 0) << Why(again);
  EXPECT_EQ(again.execute(), QO_DB_CONNECTION_LOST) << Why(again);
  odbc_.connection_dead(false);
}

// A caller that knows what it selects reads each column as its own type, whatever the
// driver describes (here, texts of no size): numbers, wide text cut to the caller's
// buffer, narrow text, a long text whole; a NULL leaves the value as it was. A searched
// change that matched nothing says so apart from its success.
TEST_P(CliCursorScripted, ColumnsReadAsTheCallerDeclaresThem) {
  odbc_.expect("SELECT id, label, code, note FROM t");
  odbc_.row({"42", "a label longer than eight", "N", "a note of a length no buffer of the caller's bounds"});
  odbc_.row({"7", nullptr, "Y", nullptr});
  CliCursor c;
  ASSERT_EQ(c.prepare(inst(), nullptr, u"SELECT id, label, code, note FROM t"), 0) << Why(c);
  const CursorParam read_as[] = {{DB_CT_INTEGER, 0}, {DB_CT_NSTRING, 8}, {DB_CT_STRING, 4}, {DB_CT_CLOB, 0}};
  ASSERT_EQ(c.readColumnsAs(read_as), 0);
  ASSERT_EQ(c.execute(), 0) << Why(c);
  int32_t id = 0;
  int ind = 0;
  VYRWCHAR label[9] = {};
  char code[2] = {};
  unsigned char note[128] = {};
  int32_t got = 0;
  ASSERT_EQ(c.getInt(1, &ind, &id), 0);
  EXPECT_EQ(id, 42);
  ASSERT_EQ(c.getWString(2, &ind, label, std::size(label)), 0);
  EXPECT_EQ(vyr::core::narrow(label), "a label ") << "cut to the caller's eight characters";
  ASSERT_EQ(c.getString(3, &ind, code, sizeof code), 0);
  EXPECT_STREQ(code, "N");
  ASSERT_EQ(c.getBlobSegment(4, int32_t(sizeof note), &ind, &got, note), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(note), size_t(got)),
            "a note of a length no buffer of the caller's bounds")
      << "narrow, whole";
  ASSERT_EQ(c.fetch(), 0) << Why(c);
  ASSERT_EQ(c.getWString(2, &ind, label, std::size(label)), 0);
  EXPECT_EQ(ind, vyr::common::kCursorNull);
  EXPECT_EQ(vyr::core::narrow(label), "a label ") << "NULL leaves the value";
  ASSERT_EQ(c.getBlobSegment(4, int32_t(sizeof note), &ind, &got, note), 0);
  EXPECT_EQ(ind, vyr::common::kCursorNull);
  EXPECT_EQ(c.fetch(), QO_NO_MORE_ROWS);
  EXPECT_EQ(c.lastError().sqlstate[0], 0) << "the end of the rows leaves no error record";

  odbc_.expect("DELETE FROM t WHERE id = 99");
  odbc_.no_data();
  CliCursor change;
  ASSERT_EQ(change.prepare(inst(), nullptr, u"DELETE FROM t WHERE id = 99"), 0) << Why(change);
  EXPECT_EQ(change.execute(), 0);
  EXPECT_TRUE(change.touchedNoRow());
  EXPECT_EQ(change.lastError().sqlstate[0], 0) << "nor a change that matched nothing";
  odbc_.expect("DELETE FROM t WHERE id = 42");
  ASSERT_EQ(change.prepare(inst(), nullptr, u"DELETE FROM t WHERE id = 42"), 0) << Why(change);
  EXPECT_EQ(change.execute(), 0);
  EXPECT_FALSE(change.touchedNoRow());
}

// A date is read only from a column held as a timestamp: one held narrower (a number, a
// short text, as described or as the caller declares it) answers a type error and
// leaves the caller's value, never reading past the column's buffer. A DATE column is
// held as a timestamp and reads whole.
TEST_P(CliCursorScripted, DateIsReadOnlyFromAColumnHeldAsATimestamp) {
  odbc_.expect("SELECT n, s, c, d FROM t");
  odbc_.column("n", SQL_SMALLINT, 5, 0, true);
  odbc_.column("s", SQL_INTEGER, 10, 0, true);
  odbc_.column("c", SQL_VARCHAR, 20, 0, true);
  odbc_.column("d", SQL_TYPE_DATE, 10, 0, true);
  odbc_.row({"7", "12", "2039-03-27", "2039-03-27"});
  CliCursor c;
  ASSERT_EQ(c.prepare(inst(), nullptr, u"SELECT n, s, c, d FROM t"), 0) << Why(c);
  const CursorParam read_as[] = {{DB_CT_SMALLINT, 0}, {DB_CT_INTEGER, 0}, {DB_CT_STRING, 2}};
  ASSERT_EQ(c.readColumnsAs(read_as), 0);
  ASSERT_EQ(c.execute(), 0) << Why(c);
  for (int column : {1, 2, 3}) {
    vyr::common::CursorTime kept;
    kept.tm_year = 99;
    int ind = -1;
    EXPECT_EQ(c.getDate(column, &ind, &kept), QO_INVALID_DATA_TYPE) << "column " << column;
    EXPECT_EQ(kept.tm_year, 99) << "column " << column;
    SQL_TIMESTAMP_STRUCT raw{};
    raw.year = 1999;
    EXPECT_EQ(c.getDate(column, &ind, &raw), QO_INVALID_DATA_TYPE) << "column " << column;
    EXPECT_EQ(raw.year, 1999) << "column " << column;
  }
  vyr::common::CursorTime got;
  int ind = -1;
  ASSERT_EQ(c.getDate(4, &ind, &got), 0);
  EXPECT_EQ(ind, 0);
  EXPECT_EQ(got.tm_year, 2039 - 1900);
  EXPECT_EQ(got.tm_mon, 2);
  EXPECT_EQ(got.tm_mday, 27);
  EXPECT_EQ(got.tm_hour, 0);
  EXPECT_EQ(c.fetch(), QO_NO_MORE_ROWS);
}

// A number the driver sends as text reads as its value, narrow or wide; a text that is not
// wholly a number is refused, never read as the bytes of a double.
TEST_P(CliCursorScripted, NumberSentAsTextReadsAsItsValue) {
  struct Case {
    const char* text;
    int rc;
    double want;
  };
  const Case cases[] = {{"12.5", 0, 12.5},   {"  -0.25  ", 0, -0.25},       {"+7e2", 0, 700},
                        {"3", 0, 3},         {"12abc", QO_INVALID_DATA_TYPE, 0}, {"", QO_INVALID_DATA_TYPE, 0},
                        {"   ", QO_INVALID_DATA_TYPE, 0}, {"1e999", QO_INVALID_DATA_TYPE, 0}};
  odbc_.expect("SELECT n, w FROM t");
  odbc_.column("n", SQL_VARCHAR, 20, 0, true);
  odbc_.column("w", SQL_WVARCHAR, 20, 0, true);
  for (const Case& k : cases) odbc_.row({k.text, k.text});
  CliCursor c;
  ASSERT_EQ(c.prepare(inst(), nullptr, u"SELECT n, w FROM t"), 0) << Why(c);
  const CursorParam read_as[] = {{DB_CT_STRING, 20}, {DB_CT_NSTRING, 20}};
  ASSERT_EQ(c.readColumnsAs(read_as), 0);
  ASSERT_EQ(c.execute(), 0) << Why(c);
  for (size_t i = 0; i < std::size(cases); ++i) {
    if (i > 0) ASSERT_EQ(c.fetch(), 0) << Why(c);
    for (int column : {1, 2}) {
      int ind = -1;
      double d = -1;
      EXPECT_EQ(c.getDouble(column, &ind, &d), cases[i].rc) << "'" << cases[i].text << "' column " << column;
      EXPECT_EQ(d, cases[i].rc == 0 ? cases[i].want : -1.0) << "'" << cases[i].text << "' column " << column;
    }
  }
  EXPECT_EQ(c.fetch(), QO_NO_MORE_ROWS);
}

// A float read from a column held otherwise (a SMALLINT, an INTEGER, a number sent as
// text) is the column's value, never the first bytes of its buffer; text that is not
// wholly a number is refused and leaves the caller's value.
TEST_P(CliCursorScripted, FloatIsReadAsTheValueOfAColumnOfAnyNumericKind) {
  odbc_.expect("SELECT s, i, t, d FROM t");
  odbc_.column("s", SQL_SMALLINT, 5, 0, true);
  odbc_.column("i", SQL_INTEGER, 10, 0, true);
  odbc_.column("t", SQL_VARCHAR, 20, 0, true);
  odbc_.column("d", SQL_DOUBLE, 15, 0, true);
  odbc_.row({"-7", "123456", "2.5", "0.125"});
  odbc_.row({"1", "2", "2.5x", "4"});
  CliCursor c;
  ASSERT_EQ(c.prepare(inst(), nullptr, u"SELECT s, i, t, d FROM t"), 0) << Why(c);
  ASSERT_EQ(c.execute(), 0) << Why(c);
  const float want[] = {-7, 123456, 2.5f, 0.125f};
  for (int column = 1; column <= 4; ++column) {
    int ind = -1;
    float f = -1;
    EXPECT_EQ(c.getFloat(column, &ind, &f), 0) << "column " << column;
    EXPECT_EQ(ind, 0) << "column " << column;
    EXPECT_EQ(f, want[column - 1]) << "column " << column;
  }
  ASSERT_EQ(c.fetch(), 0) << Why(c);
  int ind = -1;
  float f = -1;
  EXPECT_EQ(c.getFloat(3, &ind, &f), QO_INVALID_DATA_TYPE);
  EXPECT_EQ(f, -1.0f);
  EXPECT_EQ(c.fetch(), QO_NO_MORE_ROWS);
}

// A caller that lays out its own buffers (the light builds' streams) binds them once: each
// execution reads them again, a block fetch fills them row after row, a long value comes
// in the pieces asked, and a cursor without a statement answers every call as a freed
// statement handle did, calling nothing.
TEST_P(CliCursorScripted, CallersOwnBuffersAreReadAtEachExecutionAndFilledByBlocks) {
  CliCursor c;
  ASSERT_TRUE(SQL_SUCCEEDED(c.allocateOn(inst(), bed_.session.primary)));
  odbc_.expect("INSERT INTO t (id, name) VALUES (?, ?)");
  odbc_.binds({"5", "north"});
  odbc_.binds({"6", "<null>"});
  ASSERT_TRUE(SQL_SUCCEEDED(c.prepareStatementText(u"INSERT INTO t (id, name) VALUES (?, ?)")));
  int32_t id = 5;
  char16_t name[8] = u"north";
  SQLLEN id_ind = 0, name_ind = SQL_NTS;
  ASSERT_TRUE(SQL_SUCCEEDED(c.bindParameterTo(1, SQL_C_LONG, SQL_INTEGER, 0, 0, &id, 0, &id_ind)));
  ASSERT_TRUE(SQL_SUCCEEDED(c.bindParameterTo(2, SQL_C_WCHAR, SQL_WVARCHAR, 7, 0, name, sizeof name, &name_ind)));
  ASSERT_TRUE(SQL_SUCCEEDED(c.executeBound()));
  id = 6, name_ind = SQL_NULL_DATA;
  ASSERT_TRUE(SQL_SUCCEEDED(c.executeBound()));

  // A new statement ends the last one; the connection is the caller's and stays.
  odbc_.expect("SELECT id FROM t ORDER BY id");
  odbc_.column("id", SQL_INTEGER, 10, 0, false);
  for (const char* row : {"1", "2", "3"}) odbc_.row({row});
  ASSERT_TRUE(SQL_SUCCEEDED(c.allocateOn(inst(), bed_.session.primary)));
  ASSERT_TRUE(SQL_SUCCEEDED(c.prepareStatementText(u"SELECT id FROM t ORDER BY id")));
  SQLSMALLINT count = 0;
  ASSERT_TRUE(SQL_SUCCEEDED(c.resultColumnCount(&count)));
  EXPECT_EQ(count, 1);
  SQLWCHAR column[16] = {};
  SQLSMALLINT column_length = 0, sql_type = 0, digits = 0, nullable = -1;
  SQLULEN size = 0;
  ASSERT_TRUE(
      SQL_SUCCEEDED(c.describeResultColumn(1, column, 16, &column_length, &sql_type, &size, &digits, &nullable)));
  EXPECT_EQ(vyr::core::narrow(reinterpret_cast<const char16_t*>(column)), "id");
  EXPECT_EQ(sql_type, SQL_INTEGER);
  EXPECT_EQ(nullable, SQL_NO_NULLS);
  ASSERT_TRUE(SQL_SUCCEEDED(c.executeBound()));
  int32_t ids[2] = {};
  SQLLEN inds[2] = {};
  ASSERT_TRUE(SQL_SUCCEEDED(c.bindColumnTo(1, SQL_C_LONG, ids, sizeof ids[0], inds)));
  std::string got;
  SQLULEN fetched = 0;
  SQLRETURN r;
  while (SQL_SUCCEEDED(r = c.fetchBlock(2, &fetched))) {
    got += std::to_string(fetched) + ":";
    for (SQLULEN i = 0; i < fetched; ++i) got += std::to_string(ids[i]) + ",";
  }
  EXPECT_EQ(r, SQL_NO_DATA);
  EXPECT_EQ(got, "2:1,2,1:3,");
  EXPECT_TRUE(SQL_SUCCEEDED(c.endResult()));

  const std::string value(2500, 'q');
  odbc_.expect("SELECT data FROM t");
  odbc_.column("data", SQL_LONGVARBINARY, 0, 0, true);
  odbc_.row_bytes({value});
  ASSERT_TRUE(SQL_SUCCEEDED(c.allocateOn(inst(), bed_.session.primary)));
  ASSERT_TRUE(SQL_SUCCEEDED(c.prepareStatementText(u"SELECT data FROM t")));
  ASSERT_TRUE(SQL_SUCCEEDED(c.executeBound()));
  ASSERT_EQ(c.fetchBlock(1, &fetched), SQL_SUCCESS);
  EXPECT_EQ(fetched, 1u);
  std::string read;
  unsigned char piece[1000];
  SQLLEN length = 0;
  while (SQL_SUCCEEDED(r = c.getPiece(1, SQL_C_BINARY, piece, sizeof piece, &length)))
    read.append(reinterpret_cast<const char*>(piece), size_t(length < SQLLEN(sizeof piece) ? length : sizeof piece));
  EXPECT_EQ(r, SQL_NO_DATA);
  EXPECT_EQ(read, value);
  EXPECT_EQ(c.fetchBlock(1, &fetched), SQL_NO_DATA);
  c.close();
  EXPECT_EQ(c.statement(), nullptr);

  CliCursor none;
  SQLLEN numeric = 0;
  EXPECT_EQ(none.prepareStatementText(u"SELECT 1"), SQL_INVALID_HANDLE);
  EXPECT_EQ(none.bindParameterTo(1, SQL_C_LONG, SQL_INTEGER, 0, 0, &id, 0, &id_ind), SQL_INVALID_HANDLE);
  EXPECT_EQ(none.bindColumnTo(1, SQL_C_LONG, ids, 4, inds), SQL_INVALID_HANDLE);
  EXPECT_EQ(none.executeBound(), SQL_INVALID_HANDLE);
  EXPECT_EQ(none.endResult(), SQL_INVALID_HANDLE);
  EXPECT_EQ(none.fetchBlock(2, &fetched), SQL_INVALID_HANDLE);
  EXPECT_EQ(none.fetchRow(), SQL_INVALID_HANDLE);
  EXPECT_EQ(none.getPiece(1, SQL_C_BINARY, piece, 10, &length), SQL_INVALID_HANDLE);
  EXPECT_EQ(none.resultColumnCount(&count), SQL_INVALID_HANDLE);
  EXPECT_EQ(none.resultColumnAttribute(1, SQL_DESC_NULLABLE, nullptr, 0, nullptr, &numeric), SQL_INVALID_HANDLE);
  EXPECT_EQ(none.nextResult(), SQL_INVALID_HANDLE);
  // No instance, no session: nothing is allocated.
  EXPECT_EQ(none.allocateOn(nullptr, bed_.session.primary), SQL_INVALID_HANDLE);
  EXPECT_EQ(none.statement(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Drivers, CliCursorScripted, ::testing::ValuesIn(driver_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return clitest::driver_case_name(info.index);
                         });

}  // namespace
