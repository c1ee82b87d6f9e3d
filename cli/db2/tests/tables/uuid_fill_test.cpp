// A new UUID column of a registered table filled on DB2: rows without a value get fresh
// braced UUIDs (a value already there stays), the adds rows of an object still in the
// business table its UUID, new adds objects one UUID each, in batches of the AUTOCOMMIT
// interval; a name that is no identifier, or an archived table, starts nothing.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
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

TEST_F(Db2UuidFill, ANameThatIsNoIdentifierOrAnArchivedTableStartsNothing) {
  const std::string before = scripted_db2().statements();
  EXPECT_EQ(DB_table_populate_uuid_column(inst_, &reg_, u"GLOBALID\n; DROP TABLE X"), QO_INVALID_NAME);
  reg_.object_flags = DB_REG_ARCHIVING;
  EXPECT_EQ(DB_table_populate_uuid_column(inst_, &reg_, u"GLOBALID"), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(scripted_db2().statements(), before);
  reg_.object_flags = 0;
  ids("SELECT OBJECTID FROM GIS.PARCELS WHERE NOSUCH IS NULL", {});
  scripted_db2().fail_prepare("42S22", -206, "SQL0206N  \"NOSUCH\" is not valid in the context where it is used.");
  EXPECT_EQ(DB_table_populate_uuid_column(inst_, &reg_, u"NOSUCH"), QO_COLUMN_NOEXIST);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -206);
}

}  // namespace
