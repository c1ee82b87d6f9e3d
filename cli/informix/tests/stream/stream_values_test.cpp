// The client's parameter values as their markers take them (bound on the scripted
// driver with every type, size and NULL), a stream statement's failures by where they
// happen, and a long value handed out in pieces.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "stream/ifx_stream_values.h"
#include "vyr/column_def.h"
#include "vyr/errors.h"

namespace {

using namespace vyr::informix;

// The table's rows are each converted twice, once from a value and once as NULL, so a type added
// here has both paths checked by its one row.
TEST(InformixStreamValues, EachClientTypeTakesItsBufferAndSqlType) {
  int16_t small = 7;
  int32_t integer = 42;
  float real = 1.5f;
  double dbl = 2.25;
  int64_t big = 5000000000LL;
  // Five UTF-16 units take 10 bytes, so the text rows expect 10 for column size, indicator and
  // buffer alike: lengths count bytes, not characters, and leave out the terminator.
  const VYRWCHAR text[] = u"north";
  // The zero in the middle shows that a blob's length comes from its count of 3 and not from a
  // terminator.
  unsigned char bytes[] = {1, 0, 2};
  DB_BLOB_VALUE blob{3, 3, bytes};
  // The month counts from 0 and the year from 1900, so 0 and 127 mean January 2027.
  DB_DATE_VALUE date{5, 4, 3, 2, 0, 127, 0, 0, 0};  // 2027-01-02 03:04:05
  struct Case {
    int32_t type;
    void* value;
    SQLSMALLINT c_type, sql_type;
    SQLULEN column_size;
    SQLLEN indicator;
    size_t bytes;
  } cases[] = {
      {DB_CT_SMALLINT, &small, SQL_C_SSHORT, SQL_SMALLINT, 0, 0, 2},
      {DB_CT_INTEGER, &integer, SQL_C_SLONG, SQL_INTEGER, 0, 0, 4},
      {DB_CT_FLOAT, &real, SQL_C_FLOAT, SQL_REAL, 0, 0, 4},
      {DB_CT_DOUBLE, &dbl, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, 8},
      {DB_CT_INT64, &big, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, 8},
      {DB_CT_STRING, const_cast<VYRWCHAR*>(text), SQL_C_WCHAR, SQL_VARCHAR, 10, 10, 10},
      {DB_CT_UUID, const_cast<VYRWCHAR*>(text), SQL_C_WCHAR, SQL_VARCHAR, 10, 10, 10},
      {DB_CT_BLOB, &blob, SQL_C_BINARY, -104, 3, 3, 3},
      {DB_CT_DATE, &date, SQL_C_TIMESTAMP, SQL_TIMESTAMP, 0, 0, sizeof(SQL_TIMESTAMP_STRUCT)},
  };
  for (const Case& c : cases) {
    MarkerValue m;
    ASSERT_EQ(db_parameter_marker_value({c.type, 0}, {c.value, 0}, false, &m), 0) << c.type;
    EXPECT_EQ(m.c_type, c.c_type) << c.type;
    EXPECT_EQ(m.sql_type, c.sql_type) << c.type;
    EXPECT_EQ(m.column_size, c.column_size) << c.type;
    EXPECT_EQ(m.indicator, c.indicator) << c.type;
    EXPECT_EQ(m.bytes.size(), c.bytes) << c.type;
    MarkerValue null;
    // A null pointer is accepted here because the indicator says NULL; the type is still passed,
    // since a NULL needs a typed marker too.
    ASSERT_EQ(db_parameter_marker_value({c.type, 0}, {nullptr, DB_IND_NULL}, false, &null), 0) << c.type;
    EXPECT_EQ(null.indicator, SQL_NULL_DATA) << c.type;
    EXPECT_EQ(null.column_size, 0u) << "a NULL text has column size 0, " << c.type;
  }
  MarkerValue m;
  // A shape has no single marker value, so its type is refused even though the pointer is good.
  EXPECT_EQ(db_parameter_marker_value({DB_CT_SHAPE, 0}, {&integer, 0}, false, &m), QO_INVALID_COLUMN_KIND);
  // Without DB_IND_NULL a null pointer is an error and is not quietly bound as NULL.
  EXPECT_EQ(db_parameter_marker_value({DB_CT_INTEGER, 0}, {nullptr, 0}, false, &m), QO_INVALID_POINTER);
  // An OLE automation date: 46024.5 is 2026-01-02 12:00:00.
  double ole = 46024.5;
  // The flag set to true makes a double a date: 46024 days from 1899-12-30 give 2026-01-02, and
  // the .5 gives 12 hours. With false, as in the table above, the same type stays an 8-byte
  // SQL_C_DOUBLE.
  ASSERT_EQ(db_parameter_marker_value({DB_CT_DOUBLE, 0}, {&ole, 0}, true, &m), 0);
  ASSERT_EQ(m.c_type, SQL_C_TIMESTAMP);
  SQL_TIMESTAMP_STRUCT ts{};
  // The value is kept as plain bytes, so it is copied into a timestamp rather than read through a
  // cast pointer. The C type is asserted first because the copy relies on the buffer holding that
  // struct.
  std::memcpy(&ts, m.bytes.data(), sizeof ts);
  EXPECT_EQ(ts.year, 2026);
  EXPECT_EQ(ts.month, 1);
  EXPECT_EQ(ts.day, 2);
  EXPECT_EQ(ts.hour, 12);
}

// The answer depends on phase, state and native code together. For example, "42S01" with -310 is
// QO_OBJECT_EXISTS at execute but QO_DB_IO_ERROR at bind, and under "HY000" a prepare tells -741
// from -999 by the native code alone.
TEST(InformixStreamValues, FailuresByWhereTheyHappen) {
  struct Case {
    StreamPhase phase;
    const char* state;
    int32_t native;
    int rc;
  } cases[] = {
      {StreamPhase::kPrepare, "42S02", -206, QO_TABLE_NOEXIST},   {StreamPhase::kPrepare, "42000", -272, QO_NO_PERMISSIONS},
      {StreamPhase::kPrepare, "42S22", -217, QO_COLUMN_NOEXIST},  {StreamPhase::kPrepare, "42707", -201, QO_SQL_SYNTAX_ERROR},
      {StreamPhase::kPrepare, "42601", -201, QO_SQL_SYNTAX_ERROR}, {StreamPhase::kPrepare, "HY000", -741, QO_OBJECT_EXISTS},
      {StreamPhase::kPrepare, "HY000", -999, QO_DB_IO_ERROR},     {StreamPhase::kExecute, "42704", -206, QO_TABLE_NOEXIST},
      {StreamPhase::kExecute, "42S01", -310, QO_OBJECT_EXISTS},   {StreamPhase::kBind, "42S01", -310, QO_DB_IO_ERROR},
      {StreamPhase::kReexecute, "42S02", -206, QO_TABLE_NOEXIST},
      // A syntax error arrives as "42000": after the prepare nothing else reads that state.
      {StreamPhase::kExecute, "42000", -201, QO_SQL_SYNTAX_ERROR}, {StreamPhase::kReexecute, "42000", -201, QO_SQL_SYNTAX_ERROR},
  };
  for (const Case& c : cases) {
    vyr::common::CursorError e;
    std::strcpy(e.sqlstate, c.state);
    e.native = c.native;
    EXPECT_EQ(db_stream_failure_code(c.phase, e), c.rc) << c.state << " " << c.native;
  }
}

TEST(InformixStreamValues, ALongValueComesInPiecesAndThenNothing) {
  std::vector<unsigned char> value(100000);
  // The pattern repeats every 256 bytes, and 60,000 is not a multiple of 256, so a piece wrongly
  // copied from the start of the value would fail the comparison below.
  for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<unsigned char>(i * 7);
  // The row took the first 60,000 bytes.
  int64_t offset = 60000;
  std::vector<unsigned char> out(60000);
  // 60,000 bytes are asked for but 100,000 - 60,000 = 40,000 remain; the call returns what it
  // copied and moves the offset on by as much.
  EXPECT_EQ(db_long_value_piece(value.data(), int64_t(value.size()), &offset, 60000, out.data()), 40000);
  EXPECT_EQ(std::memcmp(out.data(), value.data() + 60000, 40000), 0);
  EXPECT_EQ(offset, 100000);
  // With the offset at the end, the answer is 0, which is how a reading loop knows to stop.
  EXPECT_EQ(db_long_value_piece(value.data(), int64_t(value.size()), &offset, 60000, out.data()), 0);
}

class InformixStreamBinds : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
  }
};

// This follows the whole path: client values become marker values, the query text gathers its
// markers, and the cursor is allocated, prepared, bound and executed in that order.
TEST_F(InformixStreamBinds, TheClientsValuesAreBoundWithTheirNulls) {
  const char* sql = "SELECT name FROM ann.roads WHERE kind = ? AND name = ? AND code = ?";
  odbc_.expect(sql);
  odbc_.on_connection(first_);
  // The script compares values as text in marker order; 5000000000 does not fit in 32 bits, so a
  // narrowed code would show.
  odbc_.binds({"3", "<null>", "5000000000"});
  odbc_.column("name", SQL_VARCHAR, 40, 0, true);
  int32_t kind = 3;
  int64_t code = 5000000000LL;
  const DB_INPUT_DESC descs[] = {{DB_CT_INTEGER, 4}, {DB_CT_STRING, 40}, {DB_CT_INT64, 8}};
  const DB_PARAM_VALUE values[] = {{&kind, 0}, {nullptr, DB_IND_NULL}, {&code, 0}};
  MarkerValues markers;
  ASSERT_EQ(db_parameter_marker_values(3, descs, values, false, &markers.user), 0);
  QueryText text;
  text += u"SELECT name FROM ann.roads WHERE ";
  // The question marks come in through the fragment, and the three values converted above must
  // match them in number and order.
  ASSERT_EQ(text.fragment(u"kind = ? AND name = ? AND code = ?"), 0);
  vyr::odbc::CliCursor cursor;
  ASSERT_TRUE(SQL_SUCCEEDED(cursor.allocateOn(inst_, inst_->primary)));
  ASSERT_TRUE(SQL_SUCCEEDED(cursor.prepareStatementText(text.text())));
  ASSERT_EQ(db_bind_query_markers(&cursor, text.markers(), &markers), 0);
  EXPECT_TRUE(SQL_SUCCEEDED(cursor.executeBound()));
}

}  // namespace
