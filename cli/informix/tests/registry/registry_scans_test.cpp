// The table registry's scans on Informix over the scripted driver: every visible
// registration (a DBA's plain read, anyone else's by grants and ownership with the user
// bound), id lists on the kept 30-marker statement or their own, a bitmap's ids in chunks
// of 150, a dropped view read as none, and a failure rolled back on the secondary
// connection.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "registry/ifx_registry_scans.h"
#include "vyr/backend_api.h"
#include "vyr/core/bitmap.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

constexpr const char* kDbaCheck =
    "SELECT COUNT(*) FROM informix.sysusers WHERE usertype = 'D' AND ( username = ? OR username = 'public' OR "
    "username IN ( SELECT rolename FROM informix.sysroleauth WHERE grantee = ? ) )";
constexpr const char* kDbaScan =
    "SELECT registration_id,database_name,       table_name,owner,rowid_column,       "
    "description,object_flags,registration_date,       config_keyword,minimum_id,imv_view_name FROM "
    "VYRSCRIPT:vyr.table_registry ORDER BY registration_id";
constexpr const char* kUserScan =
    "SELECT r.registration_id,r.database_name,       r.table_name,r.owner,r.rowid_column,       "
    "r.description,r.object_flags,r.registration_date,       r.config_keyword,r.minimum_id,r.imv_view_name FROM   "
    "informix.systabauth au,        informix.systables tab,        VYRSCRIPT:vyr.table_registry r WHERE  tab.owner "
    "= REPLACE (r.owner,'\"','') AND        tab.tabname = r.table_name AND        tab.tabid = au.tabid AND        ( "
    "au.grantee = ? OR         au.grantee = 'public' OR          au.grantee IN (            SELECT sr.rolename      "
    "      FROM   informix.sysroleauth sr            WHERE  sr.grantee = ? ) ) UNION SELECT "
    "r.registration_id,r.database_name,       r.table_name,r.owner,r.rowid_column,       "
    "r.description,r.object_flags,r.registration_date,       r.config_keyword,r.minimum_id,r.imv_view_name FROM   "
    "VYRSCRIPT:vyr.table_registry r WHERE  r.owner = ? ORDER BY registration_id";
constexpr const char* kViewCheck =
    " SELECT COUNT(*)  FROM informix.systables st  WHERE st.tabtype = 'V'  AND st.owner = ?  AND st.tabname = ? ";

// The id-list scan's text with `markers` markers.
std::string list_text(int markers) {
  std::string in;
  for (int i = 0; i < markers; ++i) in += i ? ",?" : "?";
  return "SELECT registration_id,database_name,       table_name,owner,rowid_column,       "
         "description,object_flags,registration_date,       config_keyword,minimum_id,imv_view_name FROM  "
         "VYRSCRIPT:vyr.table_registry WHERE registration_id IN (" +
         in + ") ORDER BY registration_id";
}

// What a list of ids binds: the ids, then 0 up to `markers`.
std::vector<std::string> id_binds(const std::vector<int>& ids, int markers) {
  std::vector<std::string> v;
  for (int i = 0; i < markers; ++i) v.push_back(i < int(ids.size()) ? std::to_string(ids[size_t(i)]) : "0");
  return v;
}

class InformixRegistryScans : public ifxtest::ScriptedEngine {
 protected:
  void TearDown() override {
    if (bits_) MUB_Bitmap_Destroy(bits_);
    ScriptedEngine::TearDown();
  }
  int secondary() const { return first_ + 1; }
  void expect_dba(const char* count) {
    expect(kDbaCheck);
    odbc_.binds({"editor1", "editor1"});
    odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
    odbc_.row({count});
  }
  // A scan's statement on the secondary connection with the registry's columns.
  void expect_scan(const std::string& sql) {
    odbc_.expect(sql.c_str());
    odbc_.on_connection(secondary());
    registry_columns();
  }
  void registry_columns() {
    odbc_.column("registration_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("database_name", SQL_WVARCHAR, 32, 0, false);
    odbc_.column("table_name", SQL_WVARCHAR, 160, 0, false);
    odbc_.column("owner", SQL_WVARCHAR, 32, 0, false);
    odbc_.column("rowid_column", SQL_WVARCHAR, 32, 0, true);
    odbc_.column("description", SQL_WVARCHAR, 64, 0, true);
    odbc_.column("object_flags", SQL_INTEGER, 10, 0, false);
    odbc_.column("registration_date", SQL_INTEGER, 10, 0, false);
    odbc_.column("config_keyword", SQL_WVARCHAR, 32, 0, true);
    odbc_.column("minimum_id", SQL_BIGINT, 19, 0, true);
    odbc_.column("imv_view_name", SQL_WVARCHAR, 160, 0, true);
  }
  // A registration row of id `id`: a plain table without a view unless one is named.
  void registry_row(int id, const char* view = nullptr) {
    const std::string n = std::to_string(id);
    odbc_.row({n.c_str(), "vyrscript", "parcels", "editor1", "objectid", nullptr, "1", "1700000000", nullptr, nullptr,
               view});
  }
  // Reads a started scan to its end: the ids read.
  std::vector<int> drain(int rc, int (*next)(DB_INSTANCE*, DB_REGINFO*)) {
    std::vector<int> ids;
    for (; rc == 0; rc = next(inst_, &reg_)) ids.push_back(reg_.registration_id);
    EXPECT_EQ(rc, QO_NO_MORE_ROWS) << odbc_.faults();
    return ids;
  }
  static int next_visible(DB_INSTANCE* inst, DB_REGINFO* out) { return DB_registration_scan(inst, 0, out); }
  static int next_listed(DB_INSTANCE* inst, DB_REGINFO* out) {
    return vyr::informix::S_registration_list_scan(inst, 0, 0, nullptr, out);
  }
  MUB_BITMAP* bitmap_of(const std::vector<int>& ids) {
    bits_ = MUB_Bitmap_Create(1024, 0);
    for (int id : ids) MUB_Bitmap_Set(bits_, id - 1, 1);
    return bits_;
  }

  DB_REGINFO reg_ = {};
  MUB_BITMAP* bits_ = nullptr;
};

// A DBA reads the registry whole; a NULL minimum id reads as 1, NULL texts as empty. The
// end commits the secondary connection; the DBA answer is kept for the next scan.
TEST_F(InformixRegistryScans, ADbaScansEveryRegistrationAndTheEndCommits) {
  expect_dba("1");
  expect_scan(kDbaScan);
  registry_row(3);
  registry_row(7);
  ASSERT_EQ(DB_registration_scan(inst_, 1, &reg_), 0) << odbc_.faults();
  EXPECT_EQ(std::string(reg_.tag), "ReG");
  EXPECT_EQ(vyr::core::wstr(reg_.table_name), u"parcels");
  EXPECT_EQ(vyr::core::wstr(reg_.rowid_column), u"objectid");
  EXPECT_EQ(reg_.description[0], 0);
  EXPECT_EQ(reg_.minimum_id, 1);
  EXPECT_EQ(reg_.registration_date, 1700000000);
  EXPECT_EQ(drain(0, next_visible), (std::vector<int>{3, 7}));
  EXPECT_EQ(odbc_.transactions(), "commit " + std::to_string(secondary()) + ";");
  EXPECT_EQ(DB_registration_scan(inst_, 0, &reg_), QO_SCAN_NOT_OPEN);

  odbc_.reset();
  expect_scan(kDbaScan);
  EXPECT_EQ(drain(DB_registration_scan(inst_, 1, &reg_), next_visible), std::vector<int>{}) << odbc_.faults();
}

// Any other user reads by grants and ownership, the user bound three times, never pasted.
TEST_F(InformixRegistryScans, AnotherUsersScanBindsTheUser) {
  expect_dba("0");
  expect_scan(kUserScan);
  odbc_.binds({"editor1", "editor1", "editor1"});
  registry_row(4);
  EXPECT_EQ(drain(DB_registration_scan(inst_, 1, &reg_), next_visible), std::vector<int>{4});
  EXPECT_EQ(odbc_.transactions(), "commit " + std::to_string(secondary()) + ";");
}

// Without a scan started the next row is -14, whatever was read before.
TEST_F(InformixRegistryScans, ANextRowWithoutAScanIsRefused) {
  EXPECT_EQ(DB_registration_scan(inst_, 0, &reg_), QO_SCAN_NOT_OPEN);
  EXPECT_EQ(vyr::informix::S_registration_list_scan(inst_, 0, 0, nullptr, &reg_), QO_SCAN_NOT_OPEN);
}

// Up to 30 ids share one statement, prepared at its first use and run again with the
// next list (0 past the ids); 31 ids prepare a statement of 31 markers.
TEST_F(InformixRegistryScans, ShortListsShareOneStatementAndLongerOnesTheirOwn) {
  expect_scan(list_text(30));
  odbc_.binds(id_binds({5, 9}, 30));
  registry_row(5);
  registry_row(9);
  odbc_.next_execution();
  odbc_.binds(id_binds({11}, 30));
  registry_row(11);
  const int32_t first[] = {5, 9}, second[] = {11};
  EXPECT_EQ(drain(vyr::informix::S_registration_list_scan(inst_, 1, 2, first, &reg_), next_listed),
            (std::vector<int>{5, 9}));
  EXPECT_EQ(drain(vyr::informix::S_registration_list_scan(inst_, 1, 1, second, &reg_), next_listed),
            std::vector<int>{11});
  EXPECT_EQ(odbc_.statements(), list_text(30) + "\n");
  const std::string commit = "commit " + std::to_string(secondary()) + ";";
  EXPECT_EQ(odbc_.transactions(), commit + commit);

  odbc_.reset();
  std::vector<int> ids;
  for (int i = 1; i <= 31; ++i) ids.push_back(i);
  expect_scan(list_text(31));
  odbc_.binds(id_binds(ids, 31));
  registry_row(31);
  const std::vector<int32_t> list(ids.begin(), ids.end());
  EXPECT_EQ(drain(vyr::informix::S_registration_list_scan(inst_, 1, 31, list.data(), &reg_), next_listed),
            std::vector<int>{31});
}

// A bitmap's ids go in chunks of 150: 151 ids make a 150-marker scan, then the last id
// on the short-list statement; the end of one chunk's rows starts the next.
TEST_F(InformixRegistryScans, ABitmapsIdsAreScannedInChunks) {
  std::vector<int> ids;
  for (int i = 1; i <= 151; ++i) ids.push_back(i);
  expect_scan(list_text(150));
  odbc_.binds(id_binds(std::vector<int>(ids.begin(), ids.begin() + 150), 150));
  registry_row(150);
  expect_scan(list_text(30));
  odbc_.binds(id_binds({151}, 30));
  registry_row(151);
  MUB_BITMAP* bits = bitmap_of(ids);
  std::vector<int> read;
  int rc = vyr::informix::db_registration_scan_id_set(inst_, 1, bits, &reg_);
  for (; rc == 0; rc = vyr::informix::db_registration_scan_id_set(inst_, 0, bits, &reg_))
    read.push_back(reg_.registration_id);
  EXPECT_EQ(rc, QO_NO_MORE_ROWS) << odbc_.faults();
  EXPECT_EQ(read, (std::vector<int>{150, 151}));
}

// A registration whose view is gone from the owner's schema scans with an empty view
// name; a view that is there keeps its name.
TEST_F(InformixRegistryScans, ADroppedViewScansWithAnEmptyName) {
  expect_scan(list_text(30));
  odbc_.binds(id_binds({5, 6}, 30));
  registry_row(5, "parcels_mv");
  registry_row(6, "lots_mv");
  for (const char* view : {"parcels_mv", "lots_mv"}) {
    expect(kViewCheck);
    odbc_.binds({"editor1", view});
    odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
    odbc_.row({std::string(view) == "lots_mv" ? "1" : "0"});
  }
  const int32_t ids[] = {5, 6};
  ASSERT_EQ(vyr::informix::S_registration_list_scan(inst_, 1, 2, ids, &reg_), 0) << odbc_.faults();
  EXPECT_EQ(reg_.imv_view_name[0], 0);
  ASSERT_EQ(next_listed(inst_, &reg_), 0) << odbc_.faults();
  EXPECT_EQ(vyr::core::wstr(reg_.imv_view_name), u"lots_mv");
  EXPECT_EQ(next_listed(inst_, &reg_), QO_NO_MORE_ROWS);
}

// A failed scan rolls the secondary connection back with the DBMS's error kept and
// logged, and the next short list prepares its statement again.
TEST_F(InformixRegistryScans, AFailedScanIsRolledBackAndLogged) {
  expect_scan(list_text(30));
  odbc_.binds(id_binds({5}, 30));
  odbc_.fail("HY000", -244, "Could not do a physical-order read to fetch next row.");
  const int32_t ids[] = {5};
  EXPECT_EQ(vyr::informix::S_registration_list_scan(inst_, 1, 1, ids, &reg_), QO_DB_IO_ERROR);
  EXPECT_EQ(odbc_.transactions(), "rollback " + std::to_string(secondary()) + ";");
  EXPECT_EQ(inst_->common.xerr.dbms_code, -244);
  EXPECT_NE(log_text().find("S_registration_scan: -244, Could not do"), std::string::npos) << log_text();
  EXPECT_NE(log_text().find("S_registration_scan: HY000"), std::string::npos) << log_text();
  EXPECT_EQ(next_listed(inst_, &reg_), QO_SCAN_NOT_OPEN);

  odbc_.reset();
  expect_scan(list_text(30));
  odbc_.binds(id_binds({5}, 30));
  registry_row(5);
  EXPECT_EQ(drain(vyr::informix::S_registration_list_scan(inst_, 1, 1, ids, &reg_), next_listed),
            std::vector<int>{5});
}

}  // namespace

namespace {

// ifxvq: the registrations a save to base finds modified: those marked in a state of the
// lineage from the low state up to, not including, the high one, the lineage and both
// bounds bound, never pasted. The read runs on the primary connection, where the caller's
// own uncommitted marks are seen, and leaves its transaction to the caller.
TEST_F(InformixRegistryScans, TheModifiedTablesOfALineageSegmentAreScannedByBoundValues) {
  expect(
      "SELECT r.registration_id, r.database_name, r.table_name, r.owner, r.rowid_column, r.description, "
      "r.object_flags, r.registration_date, r.config_keyword, r.minimum_id, r.imv_view_name FROM "
      "VYRSCRIPT:vyr.table_registry r WHERE r.registration_id IN (SELECT m.registration_id FROM "
      "VYRSCRIPT:vyr.mvtables_modified m WHERE m.state_id IN (SELECT l.lineage_id FROM VYRSCRIPT:vyr.state_lineages "
      "l WHERE l.lineage_name = ? AND l.lineage_id >= ? AND l.lineage_id < ?)) ORDER BY r.registration_id");
  registry_columns();
  odbc_.binds({"4", "0", "13"});
  registry_row(6);
  auto next = [](DB_INSTANCE* inst, DB_REGINFO* out) {
    return vyr::informix::db_registration_scan_modified(inst, 0, 0, 0, 0, out);
  };
  EXPECT_EQ(drain(vyr::informix::db_registration_scan_modified(inst_, 1, 0, 13, 4, &reg_), next),
            std::vector<int>{6});
  EXPECT_EQ(odbc_.transactions().find("commit " + std::to_string(first_)), std::string::npos);
  EXPECT_EQ(odbc_.faults(), "");
}

}  // namespace
