// Updates and inserts through a DB2 stream of a table archived in place. An update first
// closes, at the stream's archive time, each open version it picks that started before
// that time and copies it open from then on; the UPDATE then changes only open versions.
// When the UPDATE (or a close or copy) fails, the copies are deleted and the closed
// versions opened again, in that order. An insert opens its row's version at the archive
// time, or at the DBMS's current UTC time when the stream has none.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "edit_stream_fixture.h"
#include "stream/db2_archived_edits.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/stream_insert.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {
namespace archived_update_cases {

using db2test::scripted_db2;

const std::string kOpen = "TIMESTAMP '9999-12-31 23:59:59.000000'";
const std::string kTime = "2040-07-01 12:05:09.123000000";
const std::string kSelectById = " SELECT OBJECTID, KWX_ARCHIVE_OID FROM GIS.PARCELS  WHERE OBJECTID = ?    AND "
                                "KWX_FROM_DATE < ?    AND KWX_TO_DATE = " + kOpen + "  FOR UPDATE";
const std::string kClose = " UPDATE GIS.PARCELS SET KWX_TO_DATE = ? WHERE KWX_ARCHIVE_OID = ? ";
const std::string kCopy = " INSERT INTO GIS.PARCELS ( OBJECTID, NAME, KWX_FROM_DATE, KWX_TO_DATE )  SELECT "
                          "OBJECTID, NAME, KWX_TO_DATE, " + kOpen + "  FROM GIS.PARCELS  WHERE KWX_ARCHIVE_OID = ? ";
const std::string kUndoCopies = " DELETE FROM GIS.PARCELS WHERE KWX_TO_DATE = " + kOpen + " AND OBJECTID = ? ";
const std::string kUndoCloses = " UPDATE GIS.PARCELS SET KWX_TO_DATE = " + kOpen + " WHERE KWX_ARCHIVE_OID = ? ";

VYRWCHAR* owned(const char16_t* text) {
  const size_t n = std::char_traits<char16_t>::length(text) + 1;
  auto* p = static_cast<VYRWCHAR*>(std::malloc(n * sizeof(VYRWCHAR)));
  std::memcpy(p, text, n * sizeof(VYRWCHAR));
  return p;
}

class Db2ArchivedUpdate : public db2test::Db2EditStreamTest {
 protected:
  void SetUp() override {
    Db2EditStreamTest::SetUp();
    reg_.object_flags = DB_REG_ROWID_COLUMN | DB_REG_ARCHIVING;
    archive_time(SQL_TIMESTAMP_STRUCT{2040, 7, 1, 12, 5, 9, 123000000});
  }
  void archive_time(const SQL_TIMESTAMP_STRUCT& t) { std::memcpy(s_->archive_time, &t, sizeof t); }
  // The columns the UPDATE sets described, the UPDATE prepared.
  void prepared(const std::string& update) {
    expect_primary("SELECT NAME FROM GIS.PARCELS");
    scripted_db2().column("NAME", SQL_VARCHAR, 8, 0, true);
    expect_primary(update);
  }
  // The open versions the update picks (row id, archive OID).
  void versions(const std::string& select, const std::vector<std::string>& binds,
                const std::vector<std::pair<const char*, const char*>>& rows) {
    expect_primary(select);
    scripted_db2().binds(binds);
    scripted_db2().column("OBJECTID", SQL_BIGINT, 19, 0, false);
    scripted_db2().column("KWX_ARCHIVE_OID", SQL_BIGINT, 19, 0, false);
    for (const auto& r : rows) scripted_db2().row({r.first, r.second});
  }
  // The table's columns, the three archive ones among them.
  void table_described() {
    expect_primary("SELECT * FROM GIS.PARCELS");
    scripted_db2().column("OBJECTID", SQL_BIGINT, 19, 0, false);
    scripted_db2().column("NAME", SQL_VARCHAR, 8, 0, true);
    scripted_db2().column("KWX_FROM_DATE", SQL_TYPE_TIMESTAMP, 26, 6, false);
    scripted_db2().column("kwx_to_date", SQL_TYPE_TIMESTAMP, 26, 6, false);
    scripted_db2().column("KWX_ARCHIVE_OID", SQL_BIGINT, 19, 0, false);
  }
  int run_row(const VYRWCHAR* name) {
    void* values[] = {const_cast<VYRWCHAR*>(name)};
    const int16_t ind[] = {DB_IND_VALUE};
    return DB_stream_execute_update_row(s_, ind, values, 1, nullptr, 0);
  }
  int run_table(const VYRWCHAR* name) {
    void* values[] = {const_cast<VYRWCHAR*>(name)};
    const int16_t ind[] = {DB_IND_VALUE};
    return DB_stream_execute_update_table(s_, ind, values, 0);
  }
  int by_row(int64_t id) {
    const VYRWCHAR* columns[] = {u"NAME"};
    return DB_stream_init_set_row(s_, &reg_, id, 1, const_cast<VYRWCHAR**>(columns), nullptr);
  }
  int where(const char16_t* condition) {
    const VYRWCHAR* columns[] = {u"NAME"};
    return DB_stream_init_update_table(s_, &reg_, u"gis.parcels", 1, columns, condition ? owned(condition) : nullptr);
  }
};

TEST_F(Db2ArchivedUpdate, TheOpenVersionIsClosedAndCopiedAndTheCopyChanged) {
  prepared("UPDATE GIS.PARCELS SET NAME = ? WHERE OBJECTID = ? AND KWX_TO_DATE = " + kOpen);
  scripted_db2().binds({"west", "9000000000"});
  scripted_db2().binds({"east", "9000000000"});
  scripted_db2().row_count(1);
  // The first update closes the version at the archive time and copies it open.
  versions(kSelectById, {"9000000000", kTime}, {{"9000000000", "71"}});
  table_described();
  expect_primary(kClose);
  scripted_db2().binds({kTime, "71"});
  scripted_db2().row_count(1);
  expect_primary(kCopy);
  scripted_db2().binds({"71"});
  scripted_db2().row_count(1);
  // The second, at the same time, finds no version older than it: the copy changes.
  versions(kSelectById, {"9000000000", kTime}, {});
  ASSERT_EQ(by_row(9000000000LL), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(s_, 1, nullptr), 0);
  EXPECT_EQ(run_row(u"west"), 0);
  EXPECT_EQ(run_row(u"east"), 0);
  EXPECT_EQ(scripted_db2().counts().commits, 0) << "one unit with the caller's other edits";
  next_case();
}

TEST_F(Db2ArchivedUpdate, AFailedUpdateDeletesTheCopiesThenOpensTheClosedVersions) {
  // Rows of a condition: two versions closed and copied, then the UPDATE fails.
  prepared("UPDATE GIS.PARCELS SET NAME = ? WHERE (AREA > 3) AND KWX_TO_DATE = " + kOpen);
  scripted_db2().binds({"north"});
  scripted_db2().fail("23513", -545, "check constraint");
  versions(" SELECT OBJECTID, KWX_ARCHIVE_OID FROM GIS.PARCELS  WHERE ( AREA > 3 )    AND KWX_FROM_DATE < ?    AND "
           "KWX_TO_DATE = " + kOpen + "  FOR UPDATE",
           {kTime}, {{"3", "30"}, {"4", "40"}});
  table_described();
  expect_primary(kClose);
  scripted_db2().binds({kTime, "30"});
  scripted_db2().binds({kTime, "40"});
  scripted_db2().row_count(1);
  expect_primary(kCopy);
  scripted_db2().binds({"30"});
  scripted_db2().binds({"40"});
  scripted_db2().row_count(1);
  expect_primary(kUndoCopies);
  scripted_db2().binds({"3"});
  scripted_db2().binds({"4"});
  scripted_db2().row_count(1);
  expect_primary(kUndoCloses);
  scripted_db2().binds({"30"});
  scripted_db2().binds({"40"});
  scripted_db2().row_count(1);
  ASSERT_EQ(where(u"AREA > 3"), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(s_, 1, nullptr), 0);
  EXPECT_EQ(run_table(u"north"), QO_DB_IO_ERROR);
  EXPECT_EQ(s_->common.xerr.dbms_code, -545) << "the UPDATE's own error";
  next_case();
}

TEST_F(Db2ArchivedUpdate, AFailingCopyUndoesWhatWasDoneAndTheUpdateNeverRuns) {
  // Every row, no archive time set: the DBMS's UTC time.
  archive_time(SQL_TIMESTAMP_STRUCT{});
  prepared("UPDATE GIS.PARCELS SET NAME = ? WHERE KWX_TO_DATE = " + kOpen);
  expect_primary("SELECT   CURRENT TIMESTAMP - CURRENT TIMEZONE ,   CURRENT TIMESTAMP FROM SYSIBM.SYSDUMMY1");
  scripted_db2().column("1", SQL_TYPE_TIMESTAMP, 26, 6, false);
  scripted_db2().column("2", SQL_TYPE_TIMESTAMP, 26, 6, false);
  scripted_db2().row({"2041-03-30 01:30:00.250000", "2041-03-30 03:30:00.250000"});
  const std::string utc = "2041-03-30 01:30:00.250000000";
  versions(" SELECT OBJECTID, KWX_ARCHIVE_OID FROM GIS.PARCELS  WHERE KWX_FROM_DATE < ?    AND KWX_TO_DATE = " + kOpen +
               "  FOR UPDATE",
           {utc}, {{"3", "30"}, {"4", "40"}});
  table_described();
  expect_primary(kClose);
  scripted_db2().binds({utc, "30"});
  scripted_db2().binds({utc, "40"});
  scripted_db2().row_count(1);
  expect_primary(kCopy);
  scripted_db2().binds({"30"});
  scripted_db2().binds({"40"});
  scripted_db2().row_count(1);
  scripted_db2().fail_execution(2, "57011", -964, "log full");
  // The second version was closed but not copied: one copy goes, both closes are undone.
  expect_primary(kUndoCopies);
  scripted_db2().binds({"3"});
  scripted_db2().row_count(1);
  expect_primary(kUndoCloses);
  scripted_db2().binds({"30"});
  scripted_db2().binds({"40"});
  scripted_db2().row_count(1);
  ASSERT_EQ(where(nullptr), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(s_, 1, nullptr), 0);
  EXPECT_LT(run_table(u"north"), 0);
  EXPECT_EQ(s_->common.xerr.dbms_code, -964) << "the copy's own error";
  // The UPDATE, given no values to bind, never ran (a run would be a fault of the script).
  next_case();
}

TEST_F(Db2ArchivedUpdate, AFailingUndoEndsTheUndoBeforeAnyVersionOpensAgain) {
  prepared("UPDATE GIS.PARCELS SET NAME = ? WHERE OBJECTID = ? AND KWX_TO_DATE = " + kOpen);
  scripted_db2().binds({"west", "7"});
  scripted_db2().fail("40001", -911, "deadlock");
  versions(kSelectById, {"7", kTime}, {{"7", "70"}});
  table_described();
  expect_primary(kClose);
  scripted_db2().binds({kTime, "70"});
  scripted_db2().row_count(1);
  expect_primary(kCopy);
  scripted_db2().binds({"70"});
  scripted_db2().row_count(1);
  expect_primary(kUndoCopies);
  scripted_db2().binds({"7"});
  scripted_db2().fail("40001", -911, "deadlock");
  ASSERT_EQ(by_row(7), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(s_, 1, nullptr), 0);
  EXPECT_EQ(run_row(u"west"), QO_DB_IO_ERROR);
  next_case();
}

TEST_F(Db2ArchivedUpdate, WhatCannotKeepItsHistoryIsRefusedBeforeAnyStatement) {
  // A versioned table's history is its own; an archived table's copies need row ids; a
  // closed version shares the row's rasters and documents, which an edit would rewrite.
  const struct {
    int32_t flags;
    bool rowid;
    int expected;
  } cases[] = {
      {DB_REG_ARCHIVING | DB_REG_MULTIVERSION | DB_REG_ROWID_COLUMN, true, QO_FUNCTION_NOT_SUPPORTED},
      {DB_REG_ARCHIVING | DB_REG_XML | DB_REG_ROWID_COLUMN, true, QO_FUNCTION_NOT_SUPPORTED},
      {DB_REG_ARCHIVING | DB_REG_RASTER | DB_REG_ROWID_COLUMN, true, QO_FUNCTION_NOT_SUPPORTED},
      {DB_REG_ARCHIVING, false, QO_LOG_NO_ROWID_COLUMN},
  };
  for (const auto& c : cases) {
    reg_.object_flags = c.flags;
    if (!c.rowid) reg_.rowid_column[0] = 0;
    EXPECT_EQ(where(u"AREA > 3"), c.expected) << c.flags;
    const VYRWCHAR* columns[] = {u"ID"};
    // A versioned table's inserts are its versioned edits: its history is kept at each save.
    if (c.rowid && !(c.flags & DB_REG_MULTIVERSION))
      EXPECT_EQ(DB_stream_init_insert_table(s_, u"gis.parcels", &reg_, 0, 1, columns, nullptr), c.expected) << c.flags;
  }
  EXPECT_EQ(scripted_db2().statements(), "");
  next_case();
}

// The version's start and open end follow the columns, whatever column is the shape.
TEST(Db2ArchivedInsertSql, TheStartMarkerAndTheOpenEndFollowTheColumns) {
  const struct {
    std::vector<std::u16string> columns;
    int16_t shape;
    const char16_t* expected;
  } cases[] = {
      {{u"ID"}, -1, u"INSERT INTO O.T (ID, KWX_FROM_DATE, KWX_TO_DATE) VALUES (?,?, TIMESTAMP '9999-12-31 "
                    u"23:59:59.000000')"},
      {{u"SHAPE", u"ID"}, 0, u"INSERT INTO O.T (SHAPE, ID, KWX_FROM_DATE, KWX_TO_DATE) VALUES ( F(?,?),?,?, "
                             u"TIMESTAMP '9999-12-31 23:59:59.000000')"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vyr::db2::db_archived_insert_sql(u"O.T", c.columns, c.shape, u"F(?,?)"), c.expected);
}

TEST_F(Db2ArchivedUpdate, AnInsertOpensEachRowsVersionAtTheArchiveTime) {
  expect_primary("SELECT ID FROM GIS.PARCELS");
  scripted_db2().column("ID", SQL_INTEGER, 10, 0, false);
  expect_primary("INSERT INTO GIS.PARCELS (ID, KWX_FROM_DATE, KWX_TO_DATE) VALUES (?,?, " + kOpen + ")");
  scripted_db2().binds({"5", kTime});
  scripted_db2().binds({"6", "2041-03-30 01:30:00.250000000"});
  // The second row, with no archive time set: the DBMS's UTC time.
  expect_primary("SELECT   CURRENT TIMESTAMP - CURRENT TIMEZONE ,   CURRENT TIMESTAMP FROM SYSIBM.SYSDUMMY1");
  scripted_db2().column("1", SQL_TYPE_TIMESTAMP, 26, 6, false);
  scripted_db2().column("2", SQL_TYPE_TIMESTAMP, 26, 6, false);
  scripted_db2().row({"2041-03-30 01:30:00.250000", "2041-03-30 03:30:00.250000"});
  const VYRWCHAR* columns[] = {u"ID"};
  ASSERT_EQ(DB_stream_init_insert_table(s_, u"gis.parcels", &reg_, 0, 1, columns, nullptr), 0);
  ASSERT_EQ(DB_stream_init_array_insert(s_, 1, nullptr, 0), 0);
  for (int32_t id : {5, 6}) {
    void* values[] = {&id};
    const int16_t ind[] = {DB_IND_VALUE};
    EXPECT_EQ(DB_stream_execute_insert_table(s_, ind, values, 0, 0), 0) << id;
    archive_time(SQL_TIMESTAMP_STRUCT{});
  }
  next_case();
}

}  // namespace archived_update_cases
}  // namespace
