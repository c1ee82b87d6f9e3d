// The back-end's own statements on the CLI cursor (connection/mss_cursor_values.h): a
// default result set on the primary connection, each column read whatever its type, and
// every refusal of the DBMS made the extended error.
#include <string>

#include "../mss_scripted.h"
#include "connection/mss_cursor_values.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::Scripted;
using vyr::odbc::CliCursor;
namespace mss = vyr::sqlserver;

using MssCatalogueStatements = Scripted;

// One row of every column kind the catalogue answers with, read as text, integer and
// double; a NULL leaves each value as it was.
TEST_F(MssCatalogueStatements, EveryColumnReadsAsTextIntegerAndDouble) {
  open_ready();
  const std::string long_text(70000, 'q');  // past the cursor's first piece
  odbc_.expect("SELECT n, i, w, d, plain, big, gone, counted FROM gisdb.vyr.probe WHERE name = ?");
  odbc_.binds({"parcels"});
  odbc_.column("n", SQL_VARCHAR, 10, 0, true);
  odbc_.column("i", SQL_INTEGER, 10, 0, true);
  odbc_.column("w", SQL_WVARCHAR, 12, 0, true);
  odbc_.column("d", SQL_DOUBLE, 15, 0, true);
  odbc_.column("plain", SQL_WVARCHAR, 12, 0, true);
  odbc_.column("big", SQL_VARCHAR, 0, 0, true);
  odbc_.column("gone", SQL_INTEGER, 10, 0, true);
  odbc_.column("counted", SQL_VARCHAR, 0, 0, true);  // no size: a long text, read once
  odbc_.row({" 1234", "42", "-17", "2.5", "gr\xc3\xbc\xc3\x9f", long_text.c_str(), nullptr, " 77"});
  CliCursor c;
  const vyr::common::CursorParam one[] = {{DB_CT_NSTRING, 160}};
  ASSERT_EQ(mss::db_cursor_prepare(
                c, inst_, u"SELECT n, i, w, d, plain, big, gone, counted FROM gisdb.vyr.probe WHERE name = ?", one),
            0);
  ASSERT_EQ(mss::db_cursor_set_text(c, 1, u"parcels"), 0);
  ASSERT_EQ(c.execute(), 0);
  struct Want {
    int column;
    const char* text;
    int64_t integer;
    double real;
  };
  const Want wants[] = {
      {1, " 1234", 1234, 1234},
      {2, "42", 42, 42},
      {3, "-17", -17, -17},
      {4, "2.5", 2, 2.5},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(w.column);
    std::u16string text;
    int64_t integer = 0;
    double real = 0;
    bool null = true;
    ASSERT_EQ(mss::db_cursor_text(c, w.column, &null, &text), 0);
    EXPECT_FALSE(null);
    EXPECT_EQ(vyr::core::narrow(text), w.text);
    null = true;
    ASSERT_EQ(mss::db_cursor_int64(c, w.column, &null, &integer), 0);
    EXPECT_FALSE(null);
    EXPECT_EQ(integer, w.integer);
    ASSERT_EQ(mss::db_cursor_double(c, w.column, &null, &real), 0);
    EXPECT_EQ(real, w.real);
  }
  std::u16string text;
  bool null = true;
  ASSERT_EQ(mss::db_cursor_text(c, 5, &null, &text), 0);
  EXPECT_EQ(text, u"gr\u00fc\u00df");
  ASSERT_EQ(mss::db_cursor_text(c, 6, &null, &text), 0);
  EXPECT_EQ(text.size(), long_text.size()) << "a long text whole";
  int64_t counted = 0;
  ASSERT_EQ(mss::db_cursor_int64(c, 8, &null, &counted), 0);
  EXPECT_EQ(counted, 77);
  text = u"kept";
  int64_t integer = 7;
  double real = 7;
  null = false;
  ASSERT_EQ(mss::db_cursor_text(c, 7, &null, &text), 0);
  EXPECT_TRUE(null);
  ASSERT_EQ(mss::db_cursor_int64(c, 7, &null, &integer), 0);
  ASSERT_EQ(mss::db_cursor_double(c, 7, &null, &real), 0);
  EXPECT_EQ(text, u"kept");
  EXPECT_EQ(integer, 7);
  EXPECT_EQ(real, 7);
  EXPECT_EQ(c.fetch(), QO_NO_MORE_ROWS);
  // A default result set: no server cursor is asked for.
  const std::string attrs = ";" + odbc_.take_stmt_attrs();
  EXPECT_EQ(attrs.find(";" + std::to_string(SQL_ATTR_CURSOR_TYPE) + "="), std::string::npos) << attrs;
  // A statement without a result has no current row to read.
  odbc_.expect("UPDATE gisdb.vyr.probe SET n = 1");
  CliCursor change;
  ASSERT_EQ(mss::db_cursor_prepare(change, inst_, u"UPDATE gisdb.vyr.probe SET n = 1"), 0);
  int64_t rows = -1;
  ASSERT_EQ(mss::db_cursor_execute(change, &rows), 0);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(mss::db_cursor_text(change, 1, &null, &text), QO_NO_MORE_ROWS);
  EXPECT_EQ(mss::db_cursor_int64(change, 1, &null, &integer), QO_NO_MORE_ROWS);
  EXPECT_EQ(odbc_.faults(), "");
}

// A prepare the DBMS refuses gives the mapped code with the DBMS's message as the extended
// error, whatever the code; with print the text is logged.
TEST_F(MssCatalogueStatements, RefusedPrepareIsTheExtendedError) {
  struct Case {
    const char* state;
    int native;
    const char* message;
    int rc;
  };
  const Case cases[] = {
      {"42S02", 208, "Invalid object name 'gisdb.vyr.gone'.", QO_TABLE_NOEXIST},
      {"42000", 102, "Incorrect syntax near 'gone'.", QO_DB_IO_ERROR},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.state);
    odbc_.reset();
    open_ready();
    odbc_.expect("SELECT n FROM gisdb.vyr.gone");
    odbc_.fail_prepare(k.state, k.native, k.message);
    {
      CliCursor c;  // gone before the instance
      EXPECT_EQ(mss::db_cursor_prepare(c, inst_, u"SELECT n FROM gisdb.vyr.gone", {}, true), k.rc);
    }
    EXPECT_EQ(inst_->common.xerr.code, QO_DB_IO_ERROR);
    EXPECT_NE(vyr::core::narrow(vyr::core::wstr(inst_->common.xerr.message)).find(k.message), std::string::npos)
        << vyr::core::narrow(vyr::core::wstr(inst_->common.xerr.message));
    EXPECT_NE(log_text().find("SQL Stmt: <SELECT n FROM gisdb.vyr.gone>"), std::string::npos) << log_text();
    EXPECT_EQ(odbc_.faults(), "");
    close();
  }
}

}  // namespace
