// The cursor face on Oracle over the scripted client: markers bound by their own number
// with the types and values the client receives, rows read into every getter, the
// parameter array's failing row, procedure outputs, the error record and transaction
// ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ora_test_instance.h"
#include "statement/ora_cursor.h"
#include "vyr/errors.h"

namespace {

using vyr::common::CursorParam;
using vyr::common::CursorTime;
using vyr::common::kCursorNull;
using vyr::common::ParamDirection;
using vyr::ora::OraCursor;
using vyr::ora::testing::w;

using OraCursorTest = vyr::ora::testing::OraInstanceTest;

TEST_F(OraCursorTest, MarkersAreBoundByTheirOwnNumberWithTypeAndValue) {
  const char* sql = "INSERT INTO t (id, label, amount, big, data, made) VALUES (:1, :2, :3, :4, :5, :6)";
  script.expect(sql);
  script.binds({":1 3/4=7", ":2 1/6=abc", ":3 4/8=2.5", ":4 3/8=<null>", ":5 24/2=x'00ff'",
                ":6 12/7=2039-07-01 12:30:05"});
  script.row_count(1);
  OraCursor c;
  ASSERT_EQ(c.prepare(&inst, nullptr, w(sql)), 0);
  const unsigned char bytes[] = {0x00, 0xff};
  CursorTime t;
  t.tm_year = 139;
  t.tm_mon = 6;
  t.tm_mday = 1;
  t.tm_hour = 12;
  t.tm_min = 30;
  t.tm_sec = 5;
  // Any order.
  ASSERT_EQ(c.setDate(6, 0, &t), 0);
  ASSERT_EQ(c.setInt64(4, 1, 0), 0);
  ASSERT_EQ(c.setBlob(5, 0, bytes), 0);
  ASSERT_EQ(c.setDouble(3, 0, 2.5), 0);
  ASSERT_EQ(c.setString(2, 0, "abc"), 0);
  ASSERT_EQ(c.setInt(1, 0, 7), 0);
  int32_t rows = 0;
  ASSERT_EQ(c.executeCount(&rows), 0);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(c.setInt(7, 0, 1), QO_INVALID_PARAM_VALUE);
}

// A LONG RAW value longer than a 2-byte length holds goes whole, not cut to 65,535 bytes.
TEST_F(OraCursorTest, ALongRawValuePast64KiBIsBoundWhole) {
  const char* sql = "INSERT INTO t (data) VALUES (:1)";
  const std::vector<unsigned char> bytes(70000, 0xab);
  std::string hex;
  for (size_t i = 0; i < bytes.size(); ++i) hex += "ab";
  script.expect(sql);
  script.binds({":1 24/70000=x'" + hex + "'"});
  script.row_count(1);
  OraCursor c;
  ASSERT_EQ(c.prepare(&inst, nullptr, w(sql)), 0);
  ASSERT_EQ(c.setBlob(1, 0, bytes), 0);
  int32_t rows = 0;
  ASSERT_EQ(c.executeCount(&rows), 0);
  EXPECT_EQ(script.faults().substr(0, 200), "");
}

// A LONG RAW column is defined unbounded and read in pieces: a value past 64 KiB comes
// whole, never cut, beside a short one and a NULL, each row's pieces its own.
TEST_F(OraCursorTest, ALongRawValueIsReadWholeInPieces) {
  const char* sql = "SELECT id, data FROM t";
  std::string longer(140000, 'b');
  for (size_t k = 0; k < longer.size(); k += 997) longer[k] = char('a' + k % 26);
  struct Row {
    const char* id;
    std::string data;
    bool null;
  } rows[] = {{"1", longer, false}, {"2", "xy", false}, {"3", "", true}};
  script.expect(sql);
  script.column("ID", SQLT_NUM, 22, 38, 0);
  script.column("DATA", SQLT_LBI, 0);
  script.defines({"1 1/128", "2 24/2147483647"});
  for (size_t r = 0; r < 3; ++r) {
    script.row({rows[r].id, rows[r].null ? nullptr : ""});
    if (!rows[r].null) script.row_bytes(1, rows[r].data);
  }
  script.pieces({"@2 first 65536", "@2 next 65536", "@2 next 8928", "@2 first 2"});
  OraCursor c;
  ASSERT_EQ(c.prepare(&inst, nullptr, w(sql)), 0);
  ASSERT_EQ(c.execute(), 0);
  for (size_t r = 0; r < 3; ++r) {
    SCOPED_TRACE(rows[r].id);
    if (r) ASSERT_EQ(c.fetch(), 0);
    std::string got;
    int ind = 0;
    for (;;) {
      unsigned char piece[8192];
      int32_t n = 0;
      ASSERT_EQ(c.getBlobSegment(2, int32_t(sizeof piece), &ind, &n, piece), 0);
      if (n == 0) break;
      got.append(reinterpret_cast<const char*>(piece), size_t(n));
    }
    EXPECT_EQ(ind, rows[r].null ? kCursorNull : 0);
    EXPECT_EQ(got.size(), rows[r].data.size());
    EXPECT_TRUE(got == rows[r].data) << "the value as stored";
  }
  EXPECT_EQ(c.fetch(), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraCursorTest, AMarkerWithoutAValueIsRefusedBeforeTheClientSeesIt) {
  const char* sql = "UPDATE t SET a = :1 WHERE b = :2";
  script.expect(sql);
  OraCursor c;
  ASSERT_EQ(c.prepare(&inst, nullptr, w(sql)), 0);
  ASSERT_EQ(c.setInt(1, 0, 1), 0);
  EXPECT_EQ(c.execute(), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(script.counts().executes, 0);
}

TEST_F(OraCursorTest, AQueryHasItsFirstRowCurrentAndEndsWithNoMoreRows) {
  const char* sql = "SELECT id, label, amount, made FROM t WHERE id > :1";
  script.expect(sql);
  script.column("ID", SQLT_NUM, 22, 9, 0, false);
  script.column("LABEL", SQLT_CHR, 40);
  script.column("AMOUNT", SQLT_NUM, 22, 0, -127);
  script.column("MADE", SQLT_DAT, 7);
  script.defines({"1 1/128", "2 1/128", "3 1/128", "4 12/7"});
  script.binds({":1 3/4=0"});
  script.row({"1", "first", "2.5", "2039-07-01 12:30:05"});
  script.row({"2", nullptr, nullptr, nullptr});
  OraCursor c;
  ASSERT_EQ(c.prepare(&inst, nullptr, w(sql)), 0);
  ASSERT_EQ(c.setInt(1, 0, 0), 0);
  ASSERT_EQ(c.execute(), 0);
  int ind = -1;
  int32_t id = 0;
  char label[4];
  double amount = 0;
  CursorTime made;
  EXPECT_EQ(c.getInt(1, &ind, &id), 0);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(c.getString(2, &ind, label, sizeof label), 0);
  EXPECT_STREQ(label, "fir");  // cut to the buffer, as the face says
  EXPECT_EQ(c.getDouble(3, &ind, &amount), 0);
  EXPECT_EQ(amount, 2.5);
  ASSERT_EQ(c.getDate(4, &ind, &made), 0);
  EXPECT_EQ(made.tm_year, 139);
  EXPECT_EQ(made.tm_hour, 12);
  ASSERT_EQ(c.fetch(), 0);
  EXPECT_EQ(c.getInt(1, &ind, &id), 0);
  EXPECT_EQ(id, 2);
  amount = 9;
  EXPECT_EQ(c.getDouble(3, &ind, &amount), 0);
  EXPECT_EQ(ind, kCursorNull);
  EXPECT_EQ(amount, 9);  // left as it was
  EXPECT_EQ(c.fetch(), QO_NO_MORE_ROWS);
  EXPECT_EQ(c.fetch(), QO_NO_MORE_ROWS);

  // The columns as the face describes them.
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(c.getColumnDefs(&count, &defs, nullptr), 0);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(defs[0].type, DB_CT_INTEGER);
  EXPECT_EQ(defs[0].nullable, 0);
  EXPECT_EQ(defs[1].type, DB_CT_STRING);
  EXPECT_EQ(defs[2].type, DB_CT_DOUBLE);
  EXPECT_EQ(defs[3].type, DB_CT_DATE);
  EXPECT_EQ(std::u16string(defs[1].name), u"LABEL");
  std::free(defs);
}

TEST_F(OraCursorTest, AQueryWithoutRowsAnswersNoMoreRowsAtExecute) {
  script.expect("SELECT id FROM t");
  script.column("ID", SQLT_NUM, 22, 9, 0, false);
  OraCursor c;
  ASSERT_EQ(c.prepare(&inst, nullptr, u"SELECT id FROM t"), 0);
  EXPECT_EQ(c.execute(), QO_NO_MORE_ROWS);
  int ind = 0;
  int32_t id = 0;
  EXPECT_EQ(c.getInt(1, &ind, &id), QO_INVALID_PARAM_VALUE);
}

TEST_F(OraCursorTest, AParameterArrayStopsAtItsFailingRow) {
  const char* sql = "INSERT INTO t (id) VALUES (:1)";
  script.expect(sql);
  script.binds({":1 3/4=1"});
  script.binds({":1 3/4=2"});  // row 3 never runs
  script.row_count(1);
  script.fail_execution(2, 1, "unique constraint (VYR.T_PK) violated");
  OraCursor c;
  ASSERT_EQ(c.prepare(&inst, nullptr, w(sql)), 0);
  ASSERT_EQ(c.setArraySize(3), 0);
  for (int r = 1; r <= 3; ++r) {
    ASSERT_EQ(c.setInt(1, 0, r), 0);
    if (r < 3) {
      ASSERT_EQ(c.nextParamRow(), 0);
    }
  }
  EXPECT_EQ(c.nextParamRow(), QO_INVALID_PARAM_VALUE);
  int32_t rows = 0;
  EXPECT_EQ(c.executeCount(&rows), QO_DB_IO_ERROR);
  EXPECT_EQ(c.lastError().native, 1);
  EXPECT_EQ(script.counts().executes, 2);
}

TEST_F(OraCursorTest, TheErrorRecordHoldsOraclesCodeAndText) {
  struct Case {
    int oracle, code;
  } cases[] = {{942, QO_TABLE_NOEXIST}, {1, QO_DB_IO_ERROR}, {3113, QO_DB_CONNECTION_LOST}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.oracle);
    script.expect("DELETE FROM t");
    script.fail(k.oracle, "scripted");
    OraCursor c;
    ASSERT_EQ(c.prepare(&inst, nullptr, u"DELETE FROM t"), 0);
    EXPECT_EQ(c.execute(), k.code);
    EXPECT_EQ(c.lastError().code, k.code);
    EXPECT_EQ(c.lastError().native, k.oracle);
    EXPECT_NE(vyr::core::narrow(c.lastError().message).find("scripted"), std::string::npos);
    EXPECT_EQ(inst.common.xerr.dbms_code, k.oracle);
  }
  OraCursor c;
  script.expect("DROP TABLE gone");
  script.fail(942, "table or view does not exist");
  EXPECT_EQ(c.executeImmediate(&inst, nullptr, u"DROP TABLE gone"), QO_TABLE_NOEXIST);
  EXPECT_EQ(c.lastError().native, 942);
}

TEST_F(OraCursorTest, CommitAndRollbackEndTheSessionsTransactionAndAFailedEndIsNoSuccess) {
  script.expect("DELETE FROM t");
  OraCursor c;
  ASSERT_EQ(c.prepare(&inst, nullptr, u"DELETE FROM t"), 0);
  ASSERT_EQ(c.execute(), 0);
  ASSERT_EQ(c.rollback(), 0);
  ASSERT_EQ(c.commit(), 0);
  script.end_fails_next(1, 2091, "transaction rolled back");
  EXPECT_EQ(c.commit(), QO_DB_IO_ERROR);
  EXPECT_EQ(c.lastError().native, 2091);
  script.end_fails_next(1, 3113, "end-of-file on communication channel");
  EXPECT_EQ(c.rollback(), QO_DB_CONNECTION_LOST);
  const std::string n = std::to_string(script.last_session());
  EXPECT_EQ(script.transactions(), "rollback " + n + ";commit " + n + ";");
}

TEST_F(OraCursorTest, AProcedureCallHandsBackItsOutputsAndReturnValue) {
  const char* sql = "BEGIN :1 := vyr_cursor_probe_call(:2, :3, :4); END;";
  script.expect(sql);
  script.binds({":1 3/8=<null>", ":2 3/4=41", ":3 3/8=10", ":4 1/80=<null>"});
  script.output(":1", "42");
  script.output(":3", "20");
  script.output(":4", "got 41");
  const CursorParam params[] = {{DB_CT_INTEGER, 0, ParamDirection::kInput},
                                {DB_CT_INT64, 0, ParamDirection::kInputOutput},
                                {DB_CT_STRING, 40, ParamDirection::kOutput}};
  OraCursor c;
  ASSERT_EQ(c.prepareCall(&inst, nullptr, w(sql), params, true), 0);
  ASSERT_EQ(c.setInt(1, 0, 41), 0);
  ASSERT_EQ(c.setInt64(2, 0, 10), 0);
  ASSERT_EQ(c.execute(), 0);
  int32_t ret = 0;
  ASSERT_EQ(c.getReturnValue(&ret), 0);
  EXPECT_EQ(ret, 42);
  int ind = -1;
  int64_t b = 0;
  ASSERT_EQ(c.getParamInt64(2, &ind, &b), 0);
  EXPECT_EQ(b, 20);
  VYRWCHAR text[41];
  ASSERT_EQ(c.getParamWString(3, &ind, text, 41), 0);
  EXPECT_EQ(ind, 0);
  EXPECT_EQ(std::u16string(text), u"got 41");
}

}  // namespace
