// Auto-increment columns: the next id reserved under the table's exclusive lock (41 held
// gives 42 and the serial restarts at 43), an empty table starting at 1, BIGSERIAL with
// 64-bit integers, the column's key stated again with every restart (a MODIFY keeps
// nothing it leaves out), and alterations other than dropping the identity refused unsent.
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"

namespace {

// Asks whether the name is a view. The count of 0 scripted in expect_identity lets the reader go
// on with counters as a table.
constexpr const char* kCountersViewSql =
    " SELECT COUNT(*)  FROM informix.systables st  WHERE st.tabtype = 'V'  AND st.owner = ?  AND st.tabname = ? ";

class InformixSerialColumns : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    // The connection points at the fixture's own config, so a test can switch int64types halfway
    // without opening again.
    inst_->server_config = &config_;
    odbc_.reset();
  }
  void expect(const char* sql) {
    odbc_.expect(sql);
    odbc_.on_connection(first_);
  }
  // editor1.counters as the metadata reader sees it: id its identity column.
  void expect_identity() {
    expect(kCountersViewSql);
    odbc_.binds({"editor1", "counters"});
    odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
    odbc_.row({"0"});
    // Only columns are scripted, no rows: the reader needs the shape of the result, not its data.
    expect("SELECT * FROM editor1.counters");
    odbc_.column("id", SQL_INTEGER, 10, 0, false);
    odbc_.column("name", SQL_WVARCHAR, 20, 0, true);
    expect(
        " SELECT sc.colname, sc.coltype, sc.collength, sd.type, sd.default  FROM informix.systables st ,      "
        "informix.syscolumns sc  LEFT OUTER JOIN informix.sysdefaults sd  ON sd.tabid = sc.tabid  AND sd.colno = "
        "sc.colno  WHERE st.owner = ?  AND st.tabname = ?  AND sc.tabid = st.tabid ");
    odbc_.binds({"editor1", "counters"});
    odbc_.column("colname", SQL_VARCHAR, 128, 0, false);
    odbc_.column("coltype", SQL_SMALLINT, 5, 0, false);
    odbc_.column("collength", SQL_SMALLINT, 5, 0, false);
    odbc_.column("type", SQL_CHAR, 1, 0, true);
    odbc_.column("default", SQL_VARCHAR, 256, 0, true);
    // 262 is 256 + 6: type 6 is SERIAL and 256 marks NOT NULL. That is how id is recognised as the
    // identity. The 13 of name is a plain VARCHAR. The NULLs are the outer join finding no
    // default.
    odbc_.row({"id", "262", "4", nullptr, nullptr});
    odbc_.row({"name", "13", "20", nullptr, nullptr});
  }
  // A null max is what MAX gives for an empty table.
  void expect_max(const char* sql, const char* max) {
    expect(sql);
    odbc_.column("(max)", SQL_BIGINT, 19, 0, true);
    odbc_.row({max});
  }
  DB_SERVER_CONFIG config_{};
};

TEST_F(InformixSerialColumns, TheNextIdIsReservedUnderTheTablesLock) {
  expect_identity();
  // The lock must precede the MAX. Otherwise another session could insert between the read and the
  // ALTER, and the id handed out would already be taken.
  expect("LOCK TABLE editor1.counters IN EXCLUSIVE MODE");
  expect_max(" SELECT MAX(id) FROM editor1.counters ", "41");
  // The restart is two above the maximum: 41 + 1 = 42 goes to the caller and 43 to the serial.
  expect(" ALTER TABLE editor1.counters MODIFY ( id SERIAL(43) PRIMARY KEY ) ");
  int64_t next = 0;
  ASSERT_EQ(DB_table_get_next_aincr_id(inst_, u"editor1.counters", &next), 0);
  EXPECT_EQ(next, 42) << "42 is the caller's; the next insert takes 43";
  const std::string primary = std::to_string(first_);
  EXPECT_EQ(odbc_.transactions(), "commit " + primary + ";") << "the lock holds until the ALTER commits";

  // A failing ALTER gives the lock back.
  expect_identity();
  expect("LOCK TABLE editor1.counters IN EXCLUSIVE MODE");
  expect_max(" SELECT MAX(id) FROM editor1.counters ", "41");
  expect(" ALTER TABLE editor1.counters MODIFY ( id SERIAL(43) PRIMARY KEY ) ");
  // The rollback matters because the lock lasts as long as the transaction. Without it the table
  // would stay closed to others after the error.
  odbc_.fail("HY000", -242, "Could not open database table.");
  EXPECT_EQ(DB_table_get_next_aincr_id(inst_, u"editor1.counters", &next), QO_DB_IO_ERROR);
  // The driver was not reset between the calls, so the first call's commit is still at the front
  // of the list.
  EXPECT_EQ(odbc_.transactions(), "commit " + primary + ";rollback " + primary + ";");

  // A reset restarts at 1 and, with 64-bit integers, as BIGSERIAL.
  config_.int64types = 1;
  expect_identity();
  expect("LOCK TABLE editor1.counters IN EXCLUSIVE MODE");
  expect_max(" SELECT MAX(id) FROM editor1.counters ", nullptr);
  expect(" ALTER TABLE editor1.counters MODIFY ( id BIGSERIAL(1) PRIMARY KEY ) ");
  EXPECT_EQ(DB_table_reset_autoincrement(inst_, u"editor1.counters"), 0);
}

TEST_F(InformixSerialColumns, SettingStartsAfterTheLargestValue) {
  // The caller names the column, so no metadata read is scripted here, and no LOCK either.
  expect_max(" SELECT MAX(id) FROM editor1.counters ", nullptr);
  expect(" ALTER TABLE editor1.counters MODIFY ( id SERIAL(1) PRIMARY KEY ) ");
  EXPECT_EQ(DB_table_set_autoincrement(inst_, u"editor1.counters", u"id", 1), 0) << "an empty table starts at 1";
  config_.int64types = 1;
  // Nothing is reserved for a caller here, so the restart is one above the maximum: 9 gives 10,
  // where the next-id call would give 11.
  expect_max(" SELECT MAX(id) FROM editor1.counters ", "9");
  expect(" ALTER TABLE editor1.counters MODIFY ( id BIGSERIAL(10) PRIMARY KEY ) ");
  EXPECT_EQ(DB_table_set_autoincrement(inst_, u"editor1.counters", u"id", 1), 0);
  EXPECT_EQ(DB_table_set_autoincrement(inst_, u"editor1.counters", u"id", 0), 0) << "flag 0 does nothing";
  // The closing bracket would end the MODIFY list early, so the name is refused before it reaches
  // any SQL.
  EXPECT_EQ(DB_table_set_autoincrement(inst_, u"editor1.counters", u"id)", 1), QO_INVALID_NAME);
}

TEST_F(InformixSerialColumns, OnlyTheIdentityIsDroppedByAnAlteration) {
  DB_COLUMN_METADATA before{}, after{};
  vyr::core::wcopy(after.name, DB_METADATA_NAME_LEN, u"id");
  // Of the serial pairs tried, 0 to 0 and 1 to 1 are refused. Only 1 to 0, identity before and
  // none after, is carried out.
  before.serial = 0;
  EXPECT_EQ(DB_table_alter_column_with_metadata(inst_, u"editor1.counters", &before, &after), QO_UNSUPPORTED);
  before.serial = 1;
  after.serial = 1;
  EXPECT_EQ(DB_table_alter_column_with_metadata(inst_, u"editor1.counters", &before, &after), QO_UNSUPPORTED);
  // Checked before the permitted change is scripted, to show that both refusals came without
  // touching the server.
  EXPECT_EQ(odbc_.statements(), "");
  after.serial = 0;
  // Dropping the identity restates the column as a plain INTEGER. NOT NULL has to be written out,
  // since MODIFY would otherwise lose it.
  expect(" ALTER TABLE editor1.counters MODIFY ( id INTEGER NOT NULL ) ");
  EXPECT_EQ(DB_table_alter_column_with_metadata(inst_, u"editor1.counters", &before, &after), 0);
  // The old description is required: without it there is no telling whether an identity is being
  // dropped.
  EXPECT_EQ(DB_table_alter_column_with_metadata(inst_, u"editor1.counters", nullptr, &after), QO_INVALID_POINTER);
}

}  // namespace
