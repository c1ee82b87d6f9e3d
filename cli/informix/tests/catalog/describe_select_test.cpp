// A prepared statement's select list through the driver: the client's definitions and
// fetch buffers, the names of nameless measure expressions, COUNT as an integer, the
// over-long name refused, and the table describer's text, failures and row-id kinds.
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "catalog/ifx_describe_select.h"
#include "instance/ifx_services.h"
#include "vyr/common/backend.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"

namespace {

using namespace vyr::informix;
using vyr::core::wstr;

// The tests here script the driver's answers through odbc_ first and describe afterwards, so the
// expected text and the columns must be queued before the call that reads them.
class InformixDescribeSelect : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
  }
  // Prepares the text on the primary connection and describes it.
  int describe(const char16_t* sql, std::u16string_view stream_text, DescribedSelect* out) {
    // The cursor lives only for this call, so what the tests read afterwards comes from out alone.
    // The steps are checked with EXPECT because gtest's ASSERT macros cannot be used in a function
    // that returns a value.
    vyr::odbc::CliCursor statement;
    EXPECT_TRUE(SQL_SUCCEEDED(statement.allocateOn(inst_, inst_->primary)));
    EXPECT_TRUE(SQL_SUCCEEDED(statement.prepareStatementText(sql)));
    // The prepared text and the stream's text are separate arguments, so a test can prepare a
    // statement and still withhold the text that nameless columns take their names from.
    return db_describe_select(inst_, stream_text, &statement, out);
  }
};

TEST_F(InformixDescribeSelect, NamelessColumnsTakeTheirMeasureExpressionsAndCountIsAnInteger) {
  // Each nameless column takes the next measure of the text, in the order of the text.
  const char* sql = "SELECT qo_area(shape), QO_Length(shape), COUNT(*), name FROM ann.parcels";
  odbc_.expect(sql);
  odbc_.on_connection(first_);
  odbc_.column("", SQL_DOUBLE, 15, 0, true);
  odbc_.column("", SQL_DOUBLE, 15, 0, true);
  // COUNT(*) is scripted as a nameless DECIMAL(15,0), the one shape that db_nameless_column_type
  // turns into an integer. The definition keeps the driver's 15 digits, while the buffer becomes a
  // 4-byte SQL_C_LONG.
  odbc_.column("", SQL_DECIMAL, 15, 0, true);
  odbc_.column("name", SQL_VARCHAR, 40, 0, false);
  const std::u16string text = vyr::core::widen(sql);
  DescribedSelect got;
  ASSERT_EQ(describe(text.c_str(), text, &got), 0);
  ASSERT_EQ(got.defs.size(), 4u);
  // Measures are found whatever their case, and the name keeps the spelling of the text: qo_area
  // and QO_Length both come back as written.
  EXPECT_EQ(wstr(got.defs[0].name), u"qo_area(shape)");
  EXPECT_EQ(wstr(got.defs[1].name), u"QO_Length(shape)");
  EXPECT_EQ(got.defs[1].type, DB_CT_DOUBLE);
  EXPECT_EQ(wstr(got.defs[2].name), u"") << "no measure is left for COUNT";
  EXPECT_EQ(got.defs[2].type, DB_CT_INTEGER);
  EXPECT_EQ(got.defs[2].size, 15);
  EXPECT_EQ(got.buffers[2].type, SQL_C_LONG);
  EXPECT_EQ(got.buffers[2].length, 4);
  EXPECT_EQ(wstr(got.defs[3].name), u"name");
  EXPECT_EQ(got.defs[3].nullable, 0);
  // A text buffer has one character more than the column, for the terminator: VARCHAR(40) gives
  // 41.
  EXPECT_EQ(got.buffers[3].length, 41);

  // Without the stream's text a nameless column keeps no name.
  odbc_.expect("SELECT QO_Area(shape) FROM ann.parcels");
  odbc_.column("", SQL_DOUBLE, 15, 0, true);
  // The same result object is used again. Its first name was qo_area(shape), so an empty name here
  // also shows that the earlier definitions were replaced.
  ASSERT_EQ(describe(u"SELECT QO_Area(shape) FROM ann.parcels", u"", &got), 0);
  EXPECT_EQ(wstr(got.defs[0].name), u"");
}

TEST_F(InformixDescribeSelect, SixtyFourBitIntegersFollowTheServerConfiguration) {
  DB_SERVER_CONFIG config{};
  // The instance holds the address of a local, so config must stay alive while the instance points
  // to it. Changing int64types in the loop therefore takes effect without setting the pointer
  // again.
  inst_->server_config = &config;
  for (int on : {1, 0}) {
    config.int64types = on;
    odbc_.expect("SELECT big FROM t1");
    odbc_.column("big", SQL_DECIMAL, 16, 0, true);
    DescribedSelect got;
    ASSERT_EQ(describe(u"SELECT big FROM t1", u"", &got), 0);
    // DECIMAL(16,0) is too wide for a 4-byte integer: it becomes INT64 with the setting on and
    // DOUBLE with it off. Both take 8 bytes, so the length is the same in both rounds and the type
    // tells them apart.
    EXPECT_EQ(got.defs[0].type, on ? DB_CT_INT64 : DB_CT_DOUBLE);
    EXPECT_EQ(got.buffers[0].length, 8);
  }
  // Teardown runs after config has gone out of scope, so the pointer is cleared here.
  inst_->server_config = nullptr;
}

TEST_F(InformixDescribeSelect, AnOverLongNameAndAnEmptyListAreRefused) {
  odbc_.expect("SELECT * FROM t1");
  // This name has 33 characters, two over the limit of 31.
  odbc_.column("a23456789012345678901234567890123", SQL_INTEGER, 10, 0, true);
  DescribedSelect got;
  EXPECT_EQ(describe(u"SELECT * FROM t1", u"", &got), QO_NAME_TOO_LONG);
  EXPECT_EQ(inst_->common.xerr.code, QO_NAME_TOO_LONG);
  EXPECT_EQ(wstr(inst_->common.xerr.message),
            u"Column name 'a23456789012345678901234567890123' exceeds 31 characters in length.");
  // A refused list leaves no definitions behind, so a caller cannot mistake a partial list for a
  // whole one.
  EXPECT_TRUE(got.defs.empty());

  // Thirty-one characters fit.
  odbc_.expect("SELECT * FROM t2");
  odbc_.column("a234567890123456789012345678901", SQL_INTEGER, 10, 0, true);
  EXPECT_EQ(describe(u"SELECT * FROM t2", u"", &got), 0);

  // No column is scripted for the UPDATE, so it has no select list. That is answered with a code
  // of its own, not with success and an empty list.
  odbc_.expect("UPDATE t1 SET a = 1");
  EXPECT_EQ(describe(u"UPDATE t1 SET a = 1", u"", &got), QO_NOTHING_TO_DESCRIBE);
}

TEST_F(InformixDescribeSelect, TheDescribeCacheDescribesATextOnThePrimaryConnection) {
  vyr::common::BackendServices* root = services();
  ASSERT_NE(root, nullptr);
  odbc_.expect("SELECT name, born FROM ann.people");
  odbc_.on_connection(first_);
  odbc_.column("name", SQL_CHAR, 20, 0, true);
  odbc_.column("born", SQL_TYPE_TIMESTAMP, 23, 3, true);
  std::vector<vyr::common::DescColumn> cols;
  // This goes through the instance's service table instead of db_describe_select, and the answer
  // comes back as DescColumn, with the definition and the binding in one record.
  ASSERT_EQ(root->describe_sql(inst_, u"SELECT name, born FROM ann.people", &cols), 0);
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_EQ(cols[0].name, u"name");
  EXPECT_EQ(cols[0].type, DB_CT_STRING);
  EXPECT_EQ(cols[0].bind_type, SQL_C_WCHAR);
  EXPECT_EQ(cols[0].bind_size, 21);
  EXPECT_EQ(cols[1].type, DB_CT_DATE);
  EXPECT_EQ(cols[1].bind_type, SQL_C_TIMESTAMP);
  // Kind 3 is what a column gets when it is not a row-id column; a plain statement has no
  // registration to say otherwise.
  EXPECT_EQ(cols[1].rowid_kind, 3);

  // A failed prepare is read by its state and leaves the extended error alone.
  struct Case {
    const char* sqlstate;
    int code;
  };
  for (const Case& c : {Case{"S0002", QO_TABLE_NOEXIST}, Case{"S0022", QO_COLUMN_NOEXIST}}) {
    odbc_.expect("SELECT x FROM ann.gone");
    // Both cases carry the same native code, -206, so the SQLSTATE alone decides between a missing
    // table and a missing column.
    odbc_.fail_prepare(c.sqlstate, -206, "not there");
    EXPECT_EQ(root->describe_sql(inst_, u"SELECT x FROM ann.gone", &cols), c.code) << c.sqlstate;
  }
  EXPECT_EQ(inst_->common.xerr.code, 0);
  EXPECT_EQ(odbc_.transactions(), "") << "a describe commits nothing";
}

class InformixDescribeTable : public InformixDescribeSelect {
 protected:
  DB_REGINFO registration(int32_t flags) {
    DB_REGINFO r{};
    r.object_flags = flags;
    // The registration spells the column in capitals while the select list says objectid, so the
    // two must be matched without regard to case.
    vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    return r;
  }
  void expect_parcels() {
    // The text is built from the column list: cardinality is qualified with the table's name and
    // the other two columns are not. The double space before it is part of the expected text.
    odbc_.expect("SELECT name, objectid,  ann.parcels.cardinality FROM ann.parcels");
    odbc_.on_connection(first_);
    odbc_.column("name", SQL_VARCHAR, 40, 0, true);
    odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
    odbc_.column("cardinality", SQL_INTEGER, 10, 0, true);
  }
  // The order must agree with the columns scripted in expect_parcels(), because the tests check
  // the definitions by position.
  const VYRWCHAR* columns_[3] = {u"name", u"objectid", u"cardinality"};
};

TEST_F(InformixDescribeTable, TheRegistrationsRowidColumnTakesItsKind) {
  struct Case {
    const char* what;
    int32_t flags;
    int16_t kind;
  };
  // 0x1 says there is a row-id column, 0x2 that the engine fills it, and 0x10 that it is 64-bit,
  // which adds 3 to the kind: 1 becomes 4 and 2 becomes 5. Without 0x1 the other flags count for
  // nothing, so 0x2 | 0x10 gives the plain kind 3.
  const Case cases[] = {
      {"engine ids", 0x1 | 0x2, 1},        {"engine 64-bit ids", 0x1 | 0x2 | 0x10, 4},
      {"the user's ids", 0x1, 2},          {"the user's 64-bit ids", 0x1 | 0x10, 5},
      {"no row-id column", 0x2 | 0x10, 3},
  };
  for (const Case& c : cases) {
    expect_parcels();
    const DB_REGINFO r = registration(c.flags);
    DescribedSelect got;
    ASSERT_EQ(db_describe_table_columns(inst_, u"ann.parcels", &r, 3, columns_, &got), 0) << c.what;
    ASSERT_EQ(got.defs.size(), 3u);
    EXPECT_EQ(got.defs[0].rowid_kind, 3) << c.what;
    EXPECT_EQ(got.defs[1].rowid_kind, c.kind) << c.what;
    EXPECT_EQ(got.defs[2].rowid_kind, 3) << c.what;
  }
  expect_parcels();
  DescribedSelect got;
  // Without a registration no column can be the row-id, so objectid is described like its
  // neighbours.
  ASSERT_EQ(db_describe_table_columns(inst_, u"ann.parcels", nullptr, 3, columns_, &got), 0);
  EXPECT_EQ(got.defs[1].rowid_kind, 3);
}

TEST_F(InformixDescribeTable, PrepareFailuresAndNamesThatAreNotPlain) {
  struct Case {
    const char* sqlstate;
    int code;
  };
  // The state is compared without regard to case, as the lower-case s0002 shows. These three
  // states have codes of their own and leave the extended error empty.
  for (const Case& c : {Case{"S0022", QO_COLUMN_NOEXIST}, Case{"s0002", QO_TABLE_NOEXIST},
                        Case{"42000", QO_NO_PERMISSIONS}}) {
    expect_parcels();
    odbc_.fail_prepare(c.sqlstate, -217, "refused");
    DescribedSelect got;
    EXPECT_EQ(db_describe_table_columns(inst_, u"ann.parcels", nullptr, 3, columns_, &got), c.code) << c.sqlstate;
    EXPECT_EQ(inst_->common.xerr.code, 0) << c.sqlstate;
  }
  expect_parcels();
  // A state with no code of its own becomes the general I/O error, and here the extended error is
  // filled, with the native code -999 kept for the caller.
  odbc_.fail_prepare("HY000", -999, "broken");
  DescribedSelect got;
  EXPECT_EQ(db_describe_table_columns(inst_, u"ann.parcels", nullptr, 3, columns_, &got), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.code, QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -999);

  const VYRWCHAR* bad[] = {u"name FROM t; --"};
  // No statement is scripted for these two calls: the names are refused before anything is
  // prepared. The first has a bad column name; the second has good columns and a table name
  // followed by an alias.
  EXPECT_EQ(db_describe_table_columns(inst_, u"ann.parcels", nullptr, 1, bad, &got), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(db_describe_table_columns(inst_, u"ann.parcels p", nullptr, 1, columns_, &got), QO_INVALID_PARAM_VALUE);
}

}  // namespace
