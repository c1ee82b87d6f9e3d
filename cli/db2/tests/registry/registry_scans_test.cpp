// The registry scans over the scripted driver: the id-list text of at least 30 markers
// (unused ones 0), a bitmap's ids in chunks of 150, the DBADM's scan over every row and
// anyone else's over the tables it may use or owns, a view name whose view is gone read
// as none, and the end of a scan and its failure on the autonomous connection.
#include <sql.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "registry/db2_registry_scans.h"
#include "statement/db2_grantees.h"
#include "vyr/backend_api.h"
#include "vyr/core/bitmap.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace db2_registry_scans_test {

using db2test::scripted_db2;

constexpr const char* kColumns =
    "registration_id,database_name,       table_name,owner,rowid_column,       description,object_flags,"
    "registration_date,       config_keyword,minimum_id,imv_view_name";
constexpr const char* kDbadm =
    " SELECT COUNT ( * )  FROM SYSCAT.DBAUTH  WHERE DBADMAUTH = 'Y'  AND (GRANTEE IN ( 'PUBLIC' , 'GIS','EDITOR1' ) "
    "OR   GRANTEE IN   (SELECT rl.rolename   FROM SYSCAT.ROLEAUTH rl   WHERE rl.GRANTEE = ?) )";
constexpr const char* kViewCheck =
    " SELECT COUNT(*)  FROM SYSCAT.TABLES st  WHERE st.TYPE = 'V'  AND st.TABSCHEMA = ?  AND st.TABNAME = ? ";

int gis_group(const std::string&, std::vector<std::string>* groups) {
  *groups = {"gis"};
  return 0;
}

std::string markers(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += i ? ",?" : "?";
  return s;
}

std::string list_text(int n) {
  return std::string("SELECT ") + kColumns + " FROM  GISDB.VYR.TABLE_REGISTRY WHERE registration_id IN (" +
         markers(n) + ") ORDER BY registration_id";
}

class Db2RegistryScans : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    before_ = vyr::db2::db_group_lookup_set(gis_group);
  }
  void TearDown() override {
    vyr::db2::db_group_lookup_set(before_);
    Db2OpenTest::TearDown();
  }
  // The eleven result columns of a registry scan on the autonomous connection.
  void expect_scan(const std::string& sql, const std::vector<std::string>& binds) {
    scripted_db2().expect(sql.c_str());
    scripted_db2().on_connection(autonomous_);
    if (!binds.empty()) scripted_db2().binds(binds);
    scripted_db2().column("REGISTRATION_ID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("DATABASE_NAME", SQL_VARCHAR, 32, 0, false);
    scripted_db2().column("TABLE_NAME", SQL_VARCHAR, 160, 0, false);
    scripted_db2().column("OWNER", SQL_VARCHAR, 32, 0, false);
    scripted_db2().column("ROWID_COLUMN", SQL_VARCHAR, 32, 0, true);
    scripted_db2().column("DESCRIPTION", SQL_VARCHAR, 64, 0, true);
    scripted_db2().column("OBJECT_FLAGS", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("REGISTRATION_DATE", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("CONFIG_KEYWORD", SQL_VARCHAR, 32, 0, true);
    scripted_db2().column("MINIMUM_ID", SQL_BIGINT, 19, 0, true);
    scripted_db2().column("IMV_VIEW_NAME", SQL_VARCHAR, 160, 0, true);
  }
  static void row(const char* id, const char* table, const char* minimum = "5", const char* view = nullptr) {
    scripted_db2().row({id, "GISDB", table, "EDITOR1", "OBJECTID", nullptr, "11", "1700000000", nullptr, minimum, view});
  }
  void expect_dbadm(const char* count) {
    scripted_db2().expect(kDbadm);
    scripted_db2().on_connection(autonomous_);
    scripted_db2().binds({"EDITOR1"});
    scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({count});
  }
  std::string autonomous_commit() const { return "commit " + std::to_string(autonomous_) + ";"; }
  vyr::db2::Db2GroupLookup before_ = nullptr;
};

// Up to 30 ids share one text with 30 markers, the unused ones bound as 0; 31 get their own.
TEST_F(Db2RegistryScans, ShortIdListsShareTheThirtyMarkerTextAndLongerOnesHaveTheirOwn) {
  for (int count : {3, 30, 31}) {
    std::vector<int32_t> ids;
    std::vector<std::string> binds;
    for (int i = 0; i < count; ++i) ids.push_back(100 + i);
    for (int i = 0; i < std::max(count, 30); ++i) binds.push_back(i < count ? std::to_string(100 + i) : "0");
    expect_scan(list_text(std::max(count, 30)), binds);
    row("100", "PARCELS");
    DB_REGINFO r{};
    ASSERT_EQ(vyr::db2::db_registration_scan_ids(inst_, 1, count, ids.data(), &r), 0) << count;
    EXPECT_EQ(r.registration_id, 100);
    EXPECT_EQ(std::string(r.tag), "ReG");
    EXPECT_EQ(vyr::core::narrow(r.table_name), "PARCELS");
    EXPECT_EQ(vyr::core::narrow(r.owner), "EDITOR1");
    EXPECT_EQ(vyr::core::narrow(r.database_name), "GISDB");
    EXPECT_EQ(vyr::core::narrow(r.rowid_column), "OBJECTID");
    EXPECT_EQ(r.object_flags, 11);
    EXPECT_EQ(r.minimum_id, 5);
    const size_t mark = scripted_db2().transactions().size();
    EXPECT_EQ(vyr::db2::db_registration_scan_ids(inst_, 0, 0, nullptr, &r), QO_NO_MORE_ROWS);
    EXPECT_EQ(scripted_db2().transactions().substr(mark), autonomous_commit()) << "the scan's end commits";
    EXPECT_EQ(vyr::db2::db_registration_scan_ids(inst_, 0, 0, nullptr, &r), QO_SCAN_NOT_OPEN);
  }
}

// 151 ids are read as a scan of 150 and then one of a single id; no set bit reads nothing.
TEST_F(Db2RegistryScans, ABitmapsIdsAreReadInChunksOf150) {
  MUB_BITMAP* bits = MUB_Bitmap_Create(200, 0);
  DB_REGINFO r{};
  EXPECT_EQ(vyr::db2::db_registration_scan_id_set(inst_, 1, bits, &r), QO_NO_MORE_ROWS);
  std::vector<std::string> first;
  for (int64_t b = 0; b < 151; ++b) MUB_Bitmap_Set(bits, b, 1);
  for (int i = 1; i <= 150; ++i) first.push_back(std::to_string(i));
  expect_scan(list_text(150), first);
  row("1", "ROADS");
  row("150", "RIVERS");
  std::vector<std::string> second{"151"};
  second.resize(30, "0");
  expect_scan(list_text(30), second);
  row("151", "PARCELS", nullptr);
  std::vector<int32_t> got;
  int rc = 0;
  for (int32_t start = 1; (rc = vyr::db2::db_registration_scan_id_set(inst_, start, bits, &r)) == 0; start = 0)
    got.push_back(r.registration_id);
  EXPECT_EQ(rc, QO_NO_MORE_ROWS);
  EXPECT_EQ(got, (std::vector<int32_t>{1, 150, 151}));
  EXPECT_EQ(r.minimum_id, 1) << "a NULL minimum id reads as 1";
  MUB_Bitmap_Destroy(bits);
}

// A user without DBADM reads the rows of tables it, PUBLIC, its groups or roles may use
// and the rows it owns, the user's names bound; DBADM is read once a connection. A view
// name whose view is gone reads as none.
TEST_F(Db2RegistryScans, TheScanOverEveryRegistrationIsFilteredForAUserWithoutDbadm) {
  expect_dbadm("0");
  const std::string aliased =
      "r.registration_id,r.database_name,       r.table_name,r.owner,r.rowid_column,       r.description,"
      "r.object_flags,r.registration_date,       r.config_keyword,r.minimum_id,r.imv_view_name";
  const std::string filtered =
      "SELECT " + aliased +
      " FROM   SYSCAT.TABAUTH a,        GISDB.VYR.TABLE_REGISTRY r WHERE  a.TABSCHEMA = REPLACE (r.owner,'\"','') "
      "AND        a.TABNAME = r.table_name AND        (a.GRANTEE IN ('PUBLIC','GIS','EDITOR1') OR         "
      "(a.GRANTEE IN          (SELECT rl.rolename           FROM SYSCAT.ROLEAUTH rl           WHERE rl.GRANTEE = ?) "
      ") ) AND        ( a.SELECTAUTH IN ('Y','G') OR          a.INSERTAUTH IN ('Y','G') OR          a.UPDATEAUTH IN "
      "('Y','G') OR          a.DELETEAUTH IN ('Y','G') ) UNION SELECT " +
      aliased + " FROM   GISDB.VYR.TABLE_REGISTRY r WHERE  r.owner = ? ORDER BY registration_id";
  for (int pass = 0; pass < 2; ++pass) {
    expect_scan(filtered, {"EDITOR1", "EDITOR1"});
    row("4", "PARCELS", "5", "PARCELS_MV");
    row("9", "ROADS", "5", "ROADS_MV");
    for (const auto& [view, count] : {std::pair{"PARCELS_MV", "0"}, std::pair{"ROADS_MV", "1"}}) {
      scripted_db2().expect(kViewCheck);
      scripted_db2().binds({"EDITOR1", view});
      scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
      scripted_db2().row({count});
    }
    DB_REGINFO r{};
    ASSERT_EQ(DB_registration_scan(inst_, 1, &r), 0);
    EXPECT_EQ(r.imv_view_name[0], 0) << "the view is gone";
    ASSERT_EQ(DB_registration_scan(inst_, 0, &r), 0);
    EXPECT_EQ(vyr::core::narrow(r.imv_view_name), "ROADS_MV");
    EXPECT_EQ(DB_registration_scan(inst_, 0, &r), QO_NO_MORE_ROWS);
  }
}

TEST_F(Db2RegistryScans, ADbadmReadsEveryRow) {
  expect_dbadm("1");
  expect_scan(std::string("SELECT ") + kColumns + " FROM GISDB.VYR.TABLE_REGISTRY ORDER BY registration_id", {});
  DB_REGINFO r{};
  EXPECT_EQ(DB_registration_scan(inst_, 0, &r), QO_SCAN_NOT_OPEN) << "a next before any start";
  EXPECT_EQ(DB_registration_scan(inst_, 1, &r), QO_NO_MORE_ROWS);
}

// A failed statement ends the scan: the autonomous connection rolled back, the DBMS's
// diagnostic the extended error.
TEST_F(Db2RegistryScans, AFailedScanRollsTheAutonomousConnectionBackAndKeepsItsDiagnostic) {
  const int32_t id = 7;
  std::vector<std::string> binds{"7"};
  binds.resize(30, "0");
  expect_scan(list_text(30), binds);
  scripted_db2().fail("40001", -911, "deadlock or timeout");
  DB_REGINFO r{};
  const size_t mark = scripted_db2().transactions().size();
  EXPECT_EQ(vyr::db2::db_registration_scan_ids(inst_, 1, 1, &id, &r), QO_DB_IO_ERROR);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "rollback " + std::to_string(autonomous_) + ";");
  DB_XERR x{};
  DB_instance_get_xerr(&x, inst_);
  EXPECT_EQ(x.dbms_code, -911);
  EXPECT_EQ(vyr::db2::db_registration_scan_ids(inst_, 0, 0, nullptr, &r), QO_SCAN_NOT_OPEN);
}

// The modified-tables scan binds the lineage and the two states and commits after every
// row; its view name is taken as it is.
TEST_F(Db2RegistryScans, TheModifiedTablesScanCommitsAfterEveryRow) {
  expect_scan(
      "SELECT r.registration_id,r.database_name,r.table_name,r.owner,r.rowid_column,r.description,r.object_flags,"
      "r.registration_date,r.config_keyword,r.minimum_id,r.imv_view_name FROM   VYR.table_registry r WHERE  "
      "r.registration_id IN (SELECT m.registration_id FROM   VYR.mvtables_modified m WHERE  m.state_id IN (SELECT "
      "l.lineage_id FROM   VYR.state_lineages l WHERE  l.lineage_name = ? AND l.lineage_id >= ? AND l.lineage_id < ?)) "
      "ORDER BY r.registration_id",
      {"12", "40", "90"});
  row("4", "PARCELS", "5", "GONE_MV");
  row("9", "ROADS");
  DB_REGINFO r{};
  const size_t mark = scripted_db2().transactions().size();
  ASSERT_EQ(vyr::db2::db_registration_scan_modified(inst_, 1, 40, 90, 12, &r), 0);
  EXPECT_EQ(vyr::core::narrow(r.imv_view_name), "GONE_MV");
  ASSERT_EQ(vyr::db2::db_registration_scan_modified(inst_, 0, 40, 90, 12, &r), 0);
  EXPECT_EQ(r.registration_id, 9);
  EXPECT_EQ(vyr::db2::db_registration_scan_modified(inst_, 0, 40, 90, 12, &r), QO_NO_MORE_ROWS);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), autonomous_commit() + autonomous_commit() + autonomous_commit());
}

}  // namespace db2_registry_scans_test

namespace db2_registry_scans_test {

// A listed registration's unknown mask (-1) is read as the user's privileges on its table
// (the owner's own table holds all four once the catalogue knows it), a known one is kept
// unread, and a failed read stops the list with -51.
TEST_F(Db2RegistryScans, AListsUnknownPermissionsAreReadFromTheTablesPrivileges) {
  auto registration = [](int32_t id, const char16_t* table, int32_t permissions) {
    DB_REGINFO r{};
    r.registration_id = id;
    vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
    vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
    vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, table);
    r.permissions = permissions;
    return r;
  };
  auto expect_own_table = [](const char* table) {
    scripted_db2().expect("SELECT COUNT(*) FROM SYSCAT.TABAUTH WHERE TABSCHEMA = ? AND TABNAME = ?");
    scripted_db2().binds({"EDITOR1", table});
  };
  DB_REGINFO list[] = {registration(4, u"PARCELS", -1), registration(5, u"ROADS", 6), registration(6, u"WELLS", -1)};
  expect_own_table("PARCELS");
  scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
  scripted_db2().row({"3"});
  expect_own_table("WELLS");
  scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
  scripted_db2().row({"0"});
  ASSERT_EQ(DB_registration_list_get_permissions(inst_, list, 3), 0);
  EXPECT_EQ(list[0].permissions, 30);
  EXPECT_EQ(list[1].permissions, 6) << "a known mask is not read again";
  EXPECT_EQ(list[2].permissions, 0) << "a table the catalogue does not know gives nothing";

  DB_REGINFO failing[] = {registration(4, u"PARCELS", -1), registration(6, u"WELLS", -1)};
  expect_own_table("PARCELS");
  scripted_db2().fail("40001", -911, "deadlock or timeout");
  EXPECT_EQ(DB_registration_list_get_permissions(inst_, failing, 2), QO_DB_IO_ERROR) << "and WELLS is not read";
  EXPECT_EQ(failing[1].permissions, -1);
}

}  // namespace db2_registry_scans_test
