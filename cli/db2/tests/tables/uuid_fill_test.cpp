// A new UUID column of a registered table filled on DB2: rows without a value get fresh
// braced UUIDs (a value already there stays), the adds rows of an object still in the
// business table its UUID, new adds objects one UUID each, in batches of the AUTOCOMMIT
// interval; an archived table's history rows after them, by the objects still current or
// one new UUID per object; a name that is no identifier starts nothing.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/archive_record.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

// The UUID updates, whose values are random: each execution's row id and UUID read.
class UfUpdates : public vyr::odbc::ScriptedModel {
 public:
  vyr::odbc::ScriptedAnswer prepare(const std::string& sql) override {
    vyr::odbc::ScriptedAnswer a;
    a.known = sql.find(" SET GLOBALID = ? WHERE OBJECTID = ? AND GLOBALID IS NULL") != std::string::npos;
    if (!a.known) a.why = "not a UUID update";
    return a;
  }
  vyr::odbc::ScriptedAnswer execute(const std::string& sql, const std::vector<vyr::odbc::ScriptedValue>& values,
                                    const std::string&) override {
    vyr::odbc::ScriptedAnswer a = prepare(sql);
    if (a.known && values.size() == 2) {
      rows.push_back(sql.substr(0, sql.find(" SET")) + " " + values[1].bytes);
      uuids.push_back(values[0].bytes);
      a.row_count = 1;
    }
    return a;
  }
  std::vector<std::string> rows, uuids;
};

class Db2UuidFill : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    scripted_db2().model(&updates_);
    reg_.registration_id = 12;
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(reg_.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  }
  void TearDown() override {
    scripted_db2().model(nullptr);
    Db2OpenTest::TearDown();
  }
  void ids(const char* sql, std::vector<const char*> rows) {
    scripted_db2().expect(sql);
    scripted_db2().column("OBJECTID", SQL_BIGINT, 19, 0, false);
    for (const char* r : rows) scripted_db2().row({r});
  }
  UfUpdates updates_;
  DB_REGINFO reg_{};
};

TEST_F(Db2UuidFill, RowsWithoutAValueAndNewAddsObjectsGetNewUuidsOthersTheirOrigins) {
  reg_.object_flags = DB_REG_MULTIVERSION;
  inst_->autocommit_interval = 2;
  ids("SELECT OBJECTID FROM GIS.PARCELS WHERE GLOBALID IS NULL", {"1", "2", "3"});
  scripted_db2().expect(
      "UPDATE GISDB.GIS.A12 a SET GLOBALID = (SELECT b.GLOBALID FROM GIS.PARCELS b WHERE b.OBJECTID = a.OBJECTID) "
      "WHERE a.GLOBALID IS NULL AND a.OBJECTID IN (SELECT OBJECTID FROM GIS.PARCELS)");
  ids("SELECT DISTINCT OBJECTID FROM GISDB.GIS.A12 WHERE GLOBALID IS NULL AND OBJECTID NOT IN (SELECT OBJECTID FROM "
      "GIS.PARCELS)",
      {"9"});
  const size_t mark = scripted_db2().transactions().size();
  ASSERT_EQ(DB_table_populate_uuid_column(inst_, &reg_, u"GLOBALID"), 0);
  const std::vector<std::string> want = {"UPDATE GIS.PARCELS 1", "UPDATE GIS.PARCELS 2", "UPDATE GIS.PARCELS 3",
                                         "UPDATE GISDB.GIS.A12 9"};
  EXPECT_EQ(updates_.rows, want);
  std::set<std::string> distinct;
  for (const std::string& u : updates_.uuids) {
    EXPECT_EQ(u.size(), 38u) << u;
    EXPECT_EQ(u.front(), '{');
    EXPECT_EQ(u.back(), '}');
    distinct.insert(u);
  }
  EXPECT_EQ(distinct.size(), 4u);
  std::string commits;
  for (int i = 0; i < 4; ++i) commits += "commit " + std::to_string(primary_) + ";";
  EXPECT_EQ(scripted_db2().transactions().substr(mark), commits)
      << "a batch of two, the business pass's end, the copy, the adds pass's end";
}

// The server's archive records: GIS.PARCELS keeps its history in GIS.PARCELS_H, GIS.WELLS
// in itself (archived in place), GIS.ROADS's record cannot be read.
int32_t archive_of(void*, const VYRWCHAR* table, int64_t, DB_ARCHIVE_INFO* out) {
  const std::u16string t = table;
  if (t == u"GIS.ROADS") return QO_DB_IO_ERROR;
  *out = DB_ARCHIVE_INFO{};
  vyr::core::wcopy(out->history_table_name, DB_ARCHIVE_TABLE_LEN, t == u"GIS.PARCELS" ? u"GIS.PARCELS_H" : t.c_str());
  return 0;
}

// A versioned table archived into a history table: the business and adds passes, then
// the history rows of objects still current take their UUID and the others one each.
TEST_F(Db2UuidFill, AnArchivedTablesHistoryRowsFollowTheirObjects) {
  inst_->common.hooks.archive_find_hook = archive_of;
  reg_.object_flags = DB_REG_MULTIVERSION | DB_REG_ARCHIVING;
  ids("SELECT OBJECTID FROM GIS.PARCELS WHERE GLOBALID IS NULL", {"1"});
  scripted_db2().expect(
      "UPDATE GISDB.GIS.A12 a SET GLOBALID = (SELECT b.GLOBALID FROM GIS.PARCELS b WHERE b.OBJECTID = a.OBJECTID) "
      "WHERE a.GLOBALID IS NULL AND a.OBJECTID IN (SELECT OBJECTID FROM GIS.PARCELS)");
  ids("SELECT DISTINCT OBJECTID FROM GISDB.GIS.A12 WHERE GLOBALID IS NULL AND OBJECTID NOT IN (SELECT OBJECTID FROM "
      "GIS.PARCELS)",
      {"9"});
  scripted_db2().expect(
      "UPDATE GIS.PARCELS_H h SET GLOBALID = (SELECT b.GLOBALID FROM (SELECT OBJECTID, GLOBALID FROM GIS.PARCELS "
      "UNION SELECT OBJECTID, GLOBALID FROM GISDB.GIS.A12) b WHERE b.OBJECTID = h.OBJECTID) WHERE h.GLOBALID IS NULL "
      "AND h.OBJECTID IN (SELECT OBJECTID FROM GIS.PARCELS UNION ALL SELECT OBJECTID FROM GISDB.GIS.A12)");
  ids("SELECT DISTINCT OBJECTID FROM GIS.PARCELS_H WHERE GLOBALID IS NULL AND OBJECTID NOT IN (SELECT OBJECTID FROM "
      "GIS.PARCELS UNION ALL SELECT OBJECTID FROM GISDB.GIS.A12)",
      {"4"});
  ASSERT_EQ(DB_table_populate_uuid_column(inst_, &reg_, u"GLOBALID"), 0);
  const std::vector<std::string> want = {"UPDATE GIS.PARCELS 1", "UPDATE GISDB.GIS.A12 9", "UPDATE GIS.PARCELS_H 4"};
  EXPECT_EQ(updates_.rows, want);
  EXPECT_EQ(std::set<std::string>(updates_.uuids.begin(), updates_.uuids.end()).size(), 3u);

  // Archived in place: the history rows are the table's own, filled by the business pass.
  updates_.rows.clear();
  vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"WELLS");
  reg_.object_flags = DB_REG_ARCHIVING;
  ids("SELECT OBJECTID FROM GIS.WELLS WHERE GLOBALID IS NULL", {"2"});
  ASSERT_EQ(DB_table_populate_uuid_column(inst_, &reg_, u"GLOBALID"), 0);
  EXPECT_EQ(updates_.rows, std::vector<std::string>{"UPDATE GIS.WELLS 2"});
}

TEST_F(Db2UuidFill, ANameThatIsNoIdentifierOrAnUnreadableArchiveStartsNothing) {
  const std::string before = scripted_db2().statements();
  EXPECT_EQ(DB_table_populate_uuid_column(inst_, &reg_, u"GLOBALID\n; DROP TABLE X"), QO_INVALID_NAME);
  reg_.object_flags = DB_REG_ARCHIVING;
  EXPECT_EQ(DB_table_populate_uuid_column(inst_, &reg_, u"GLOBALID"), QO_OPERATION_NOT_AVAILABLE)
      << "no archive record to name the history table by";
  inst_->common.hooks.archive_find_hook = archive_of;
  vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  EXPECT_EQ(DB_table_populate_uuid_column(inst_, &reg_, u"GLOBALID"), QO_DB_IO_ERROR);
  EXPECT_EQ(scripted_db2().statements(), before);
  vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
  reg_.object_flags = 0;
  ids("SELECT OBJECTID FROM GIS.PARCELS WHERE NOSUCH IS NULL", {});
  scripted_db2().fail_prepare("42S22", -206, "SQL0206N  \"NOSUCH\" is not valid in the context where it is used.");
  EXPECT_EQ(DB_table_populate_uuid_column(inst_, &reg_, u"NOSUCH"), QO_COLUMN_NOEXIST);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -206);
}

}  // namespace
