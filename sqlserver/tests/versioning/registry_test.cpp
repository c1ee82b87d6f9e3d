// The table registry: the writers' texts and binds (empty texts as NULL, the
// current database and user filled in), the refusals that leave the registry
// untouched, a duplicate row as -218, and the scans: id lists padded to 30
// markers, the end and the not-open answers, the permission filter over the
// connection's cache table, and the scan of the registrations modified in a
// lineage segment.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "registry_rows.h"
#include "connection/mss_instance.h"
#include "instance/mss_services.h"
#include "versioning/mss_registry.h"
#include "vyr/common/backend.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/core/bitmap.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::N;
using msstest::Scripted;

// The order is that of registry_columns(odbc, true), so this list and the scripted result columns
// must change together. The permission-filtered scan and the lineage scan spell the list out in
// their own form.
constexpr const char *kColumns =
    "registration_id, database_name, table_name, owner, rowid_column, "
    "description, object_flags, registration_date, "
    "config_keyword, minimum_id, imv_view_name";

// The database name is left empty, which the insert replaces by the current database; tests that
// need a given one set it themselves. permissions stays 0, so such a record does not count as
// unknown to the permission fill. The minimum id of 1 is the "1" seen in the expected binds.
DB_REGINFO registration(int32_t id, const char16_t *table,
                        const char16_t *owner = u"editor1") {
  DB_REGINFO r{};
  std::memcpy(r.tag, "ReG", 4);
  r.registration_id = id;
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, table);
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, owner);
  r.minimum_id = 1;
  return r;
}

constexpr const char* kRegistryNow = "1798761600";

class MssRegistry : public Scripted {
protected:
  // The registry's columns in the scans' order.
  void scan_columns() { msstest::registry_columns(odbc_, true); }
  // The DBMS clock pinned to kRegistryNow (2027-01-01 00:00:00 UTC), the rows' creation date.
  void open_measured() {
    open_ready();
    msstest::pin_dbms_clock(inst_, odbc_, std::atoll(kRegistryNow));
  }
  // The read by id of the writers' database check.
  void expect_read_by_id(int32_t id, const char *database) {
    odbc_.expect(("SELECT registration_id, table_name, owner, database_name, "
                  "rowid_column, description, object_flags, "
                  "registration_date, config_keyword, minimum_id, "
                  "imv_view_name FROM gisdb.vyr.VYR_table_registry "
                  "WHERE registration_id = " +
                  std::to_string(id))
                     .c_str());
    // This read returns the database after the table and the owner, unlike the scans, so the row
    // below has its database in fourth place.
    msstest::registry_columns(odbc_, false);
    // A null database scripts the columns without a row, which is how a test makes the
    // registration impossible to find.
    if (database)
      odbc_.row({std::to_string(id).c_str(), "ROADS", "EDITOR1", database,
                 nullptr, nullptr, "3", "0", nullptr, "1", nullptr});
  }
  // The values stand in the scans' order, database before table and owner. One call adds one row,
  // and a scan reports its end after the last of them.
  void row(const char *id, const char *table, const char *owner = "editor1") {
    odbc_.row({id, "gisdb", table, owner, "OBJECTID", "roads of the city", "3",
               "1700000000", "DEFAULTS", "1", nullptr});
  }
};

TEST_F(MssRegistry, InsertBindsTheRowWithEmptyTextsAsNull) {
  open_measured();
  DB_REGINFO r = registration(7, u"ROADS");
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  r.object_flags = 3;
  // 2 to the 40th is 1099511627776, beyond 32 bits, so a bind narrowed to an int would show. The
  // shift needs the 64-bit operand for the same reason.
  r.minimum_id = int64_t(1) << 40;
  odbc_.expect("{ call gisdb.vyr.VYR_registry_def_insert (?, ?, ?, ?, ?, ?, ?, "
               "?, ?, ?, ?) }");
  odbc_.binds({"7", "gisdb", "ROADS", "editor1", "OBJECTID", "<null>", "3", kRegistryNow, "<null>", "1099511627776", "<null>"});
  ASSERT_EQ(DB_sp_registry_def_insert(inst_, &r), 0);
  const std::vector<std::string> lines = msstest::bound_values(odbc_);
  ASSERT_EQ(lines.size(), 1u) << odbc_.params_log();
  // Cuts the eighth value out between ";8=" and ";9=": the start skips the three marker characters
  // and the length takes off the same three. With the pinned clock this leaves the ten digits of
  // 1798761600.
  const std::string date =
      lines[0].substr(lines[0].find(";8=") + 3,
                      lines[0].find(";9=") - lines[0].find(";8=") - 3);
  EXPECT_EQ(lines[0],
            "1=7;2=gisdb;3=ROADS;4=editor1;5=OBJECTID;6=<null>;7=3;8=" + date +
                ";9=<null>;10=1099511627776;11=<null>;")
      << "the empty database is the current one, the owner the current user";
  EXPECT_GT(std::stoll(date), 1600000000) << "the DBMS clock in seconds";
}

TEST_F(MssRegistry, RefusalsLeaveTheRegistryUntouched) {
  open_measured();
  // Each row has one thing wrong. The third leaves the database empty, which stands for the
  // current one, so the length of the table name alone can refuse it.
  struct Case {
    const char *what;
    const char16_t *database;
    const char16_t *owner;
    size_t table_length;
    int expected;
  } cases[] = {
      {"another database", u"otherdb", u"editor1", 5, QO_INVALID_DATABASE},
      {"another owner", u"gisdb", u"clerk2", 5, QO_NOT_OWNER},
      {"a table name over 128 characters", u"", u"editor1", 129,
       QO_INVALID_NAME},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    DB_REGINFO r =
        registration(8, std::u16string(c.table_length, u'T').c_str(), c.owner);
    vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, c.database);
    EXPECT_EQ(DB_sp_registry_def_insert(inst_, &r), c.expected);
  }
  // This has to be checked before the accepted insert below, whose own binds would fill the log.
  EXPECT_TRUE(msstest::bound_values(odbc_).empty()) << "nothing was sent";
  // 128 characters is the longest name taken.
  DB_REGINFO r = registration(8, std::u16string(128, u'T').c_str());
  odbc_.expect("{ call gisdb.vyr.VYR_registry_def_insert (?, ?, ?, ?, ?, ?, ?, "
               "?, ?, ?, ?) }");
  odbc_.binds({"8", "gisdb", "TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT", "editor1", "<null>", "<null>", "0", kRegistryNow, "<null>", "1", "<null>"});
  EXPECT_EQ(DB_sp_registry_def_insert(inst_, &r), 0);
}

// A duplicate row is -218 for the insert, the update and the rename; other DBMS
// errors come back as they are.
TEST_F(MssRegistry, DuplicateRowsAreTheProductsCode) {
  open_measured();
  DB_REGINFO r = registration(9, u"ROADS");
  // Both errors carry SQLSTATE 23000 and the same violation text, so the native code alone
  // separates them: 2627 is a duplicate key and becomes QO_REGISTRATION_EXISTS, 547 is a
  // constraint conflict and stays the general QO_DB_IO_ERROR.
  struct Case {
    const char *what;
    int native;
    int expected;
  } cases[] = {{"duplicate key", 2627, QO_REGISTRATION_EXISTS},
               {"another error", 547, QO_DB_IO_ERROR}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    odbc_.expect("{ call gisdb.vyr.VYR_registry_def_insert (?, ?, ?, ?, ?, ?, "
                 "?, ?, ?, ?, ?) }");
    odbc_.binds({"9", "gisdb", "ROADS", "editor1", "<null>", "<null>", "0", kRegistryNow, "<null>", "1", "<null>"});
    odbc_.fail("23000", c.native,
               "Violation of PRIMARY KEY constraint 'registry_pk'.");
    EXPECT_EQ(DB_sp_registry_def_insert(inst_, &r), c.expected);
    odbc_.expect(
        "{ call gisdb.vyr.VYR_registry_def_update (?, ?, ?, ?, ?, ?, ?) }");
    // The update has the id in sixth place, after row-id column, description, flags, keyword and
    // minimum id, and the view name last; the insert has the id first. Database, table and owner
    // are not sent.
    odbc_.binds({"<null>", "<null>", "0", "<null>", "1", "9", "<null>"});
    odbc_.fail("23000", c.native,
               "Violation of UNIQUE KEY constraint 'registry_uk'.");
    EXPECT_EQ(DB_sp_registry_def_update(inst_, &r), c.expected);
    // The rename is given a bare id, so the registration is read first to learn its database. The
    // insert and the update have the whole record and go straight to their call.
    expect_read_by_id(9, "gisdb");
    odbc_.expect(
        "{ call gisdb.vyr.VYR_registry_def_change_table_name (?, ?) }");
    odbc_.binds({"STREETS", "9"});
    odbc_.fail("23000", c.native,
               "Violation of UNIQUE KEY constraint 'registry_uk'.");
    EXPECT_EQ(DB_sp_registry_def_change_table_name(inst_, 9, u"STREETS"),
              c.expected);
  }
}

TEST_F(MssRegistry, UpdateRenameAndDeleteBindTheirValuesInOrder) {
  open_measured();
  DB_REGINFO r = registration(11, u"ROADS");
  vyr::core::wcopy(r.description, DB_REGINFO_DESCRIPTION_LEN, u"city roads");
  vyr::core::wcopy(r.imv_view_name, DB_REGINFO_TABLE_LEN, u"ROADS_EVW");
  r.object_flags = 0x8;
  r.minimum_id = 5;
  odbc_.expect(
      "{ call gisdb.vyr.VYR_registry_def_update (?, ?, ?, ?, ?, ?, ?) }");
  // The flag 0x8 is bound as decimal 8. The row-id column and the keyword are empty in the record
  // and arrive as NULL, the first and the fourth value.
  odbc_.binds({"<null>", "city roads", "8", "<null>", "5", "11", "ROADS_EVW"});
  ASSERT_EQ(DB_sp_registry_def_update(inst_, &r), 0);
  expect_read_by_id(11, "gisdb");
  odbc_.expect("{ call gisdb.vyr.VYR_registry_def_change_table_name (?, ?) }");
  odbc_.binds({"STREETS", "11"});
  ASSERT_EQ(DB_sp_registry_def_change_table_name(inst_, 11, u"STREETS"), 0);
  const std::vector<std::string> lines = msstest::bound_values(odbc_);
  ASSERT_GE(lines.size(), 2u) << odbc_.params_log();
  EXPECT_EQ(lines[0],
            "1=<null>;2=city roads;3=8;4=<null>;5=5;6=11;7=ROADS_EVW;");
  EXPECT_EQ(lines.back(), "1=STREETS;2=11;");
  expect_read_by_id(11, "gisdb");
  odbc_.expect("{ call gisdb.vyr.VYR_registry_def_delete (11) }");
  EXPECT_EQ(DB_sp_registry_def_delete(inst_, 11), 0);
  // Not readable: the delete goes ahead; of another database: refused before
  // the call.
  expect_read_by_id(12, nullptr);
  odbc_.expect("{ call gisdb.vyr.VYR_registry_def_delete (12) }");
  EXPECT_EQ(DB_sp_registry_def_delete(inst_, 12), 0);
  // The read is the whole script here: once the row says otherdb no procedure call may follow,
  // neither for the delete nor for the rename below.
  expect_read_by_id(13, "otherdb");
  EXPECT_EQ(DB_sp_registry_def_delete(inst_, 13), QO_INVALID_DATABASE);
  expect_read_by_id(13, "otherdb");
  EXPECT_EQ(DB_sp_registry_def_change_table_name(inst_, 13, u"X"),
            QO_INVALID_DATABASE);
  // Clearing the modified marks is scripted without the read by id, so unlike the delete and the
  // rename it makes no such database check.
  odbc_.expect("{ call gisdb.vyr.VYR_registry_clear_modified (11) }");
  EXPECT_EQ(vyr::sqlserver::S_registered_table_clear_modified_flags(inst_, 11),
            0);
}

// Five ids take 30 markers, the 25 beyond bound to 0; the rows come in id order
// and the scan ends with -4, after which a next is -14.
TEST_F(MssRegistry, BitmapScanPadsTheIdListToThirtyMarkers) {
  open_measured();
  MUB_BITMAP *bits = MUB_Bitmap_Create(64, 0);
  DB_REGINFO out{};
  // A start on a bitmap with no bit set answers the end at once; no statement has been scripted at
  // this point.
  EXPECT_EQ(vyr::sqlserver::db_registration_scan_bitmap(inst_, 1, bits, &out),
            QO_NO_MORE_ROWS)
      << "empty set";
  // Bit b stands for registration id b + 1: the bits 1, 2, 4, 8 and 16 give the ids 2, 3, 5, 9 and
  // 17 bound below.
  for (int64_t b : {1, 2, 4, 8, 16})
    MUB_Bitmap_Set(bits, b, 1);
  // Thirty markers, with a comma before all but the first. The value 0 can fill the spare ones
  // because bit 0 already stands for id 1, so no bit yields the id 0.
  std::string markers;
  for (int i = 0; i < 30; ++i)
    markers += i ? ",?" : "?";
  odbc_.expect(
      (std::string("SELECT ") + kColumns +
       " FROM gisdb.vyr.VYR_table_registry WHERE registration_id IN (" +
       markers + ") ORDER BY registration_id")
          .c_str());
  odbc_.binds({"2", "3", "5", "9", "17", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"});
  scan_columns();
  row("2", "ROADS");
  row("9", "PARCELS", "clerk2");
  // The second argument is 1 to start the scan and 0 to go on with it. A start also delivers the
  // first row, so id 2 comes from this call and id 9 from the next.
  ASSERT_EQ(vyr::sqlserver::db_registration_scan_bitmap(inst_, 1, bits, &out),
            0);
  EXPECT_EQ(std::string(out.tag), "ReG");
  EXPECT_EQ(out.registration_id, 2);
  EXPECT_EQ(N(out.table_name), "ROADS");
  EXPECT_EQ(N(out.rowid_column), "OBJECTID");
  EXPECT_EQ(out.registration_date, 1700000000);
  EXPECT_EQ(out.permissions, 0);
  ASSERT_EQ(vyr::sqlserver::db_registration_scan_bitmap(inst_, 0, bits, &out),
            0);
  EXPECT_EQ(N(out.owner), "clerk2");
  // Reaching the end closes the scan, which is why the same call once more answers that none is
  // open.
  EXPECT_EQ(vyr::sqlserver::db_registration_scan_bitmap(inst_, 0, bits, &out),
            QO_NO_MORE_ROWS);
  EXPECT_EQ(vyr::sqlserver::db_registration_scan_bitmap(inst_, 0, bits, &out),
            QO_SCAN_NOT_OPEN);
  // The shared-state store scans by the same bitmap.
  vyr::sm::SharedStateStore& store = vyr::sqlserver::services()->shared_state_store();
  odbc_.expect(
      (std::string("SELECT ") + kColumns +
       " FROM gisdb.vyr.VYR_table_registry WHERE registration_id IN (" +
       markers + ") ORDER BY registration_id")
          .c_str());
  odbc_.binds({"2", "3", "5", "9", "17", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"});
  scan_columns();
  row("9", "PARCELS", "clerk2");
  ASSERT_EQ(store.registration_scan_by_bitmap(inst_, 1, bits, &out), 0);
  EXPECT_EQ(out.registration_id, 9);
  EXPECT_EQ(store.registration_scan_by_bitmap(inst_, 0, bits, &out), QO_NO_MORE_ROWS);
  // A bound value is logged as position=value, so the five ids take positions 1 to 5 and the zeros
  // 6 to 30. Index 0 picks the line of the first scan, not the store's.
  std::string expected = "1=2;2=3;3=5;4=9;5=17;";
  for (int i = 6; i <= 30; ++i)
    expected += std::to_string(i) + "=0;";
  EXPECT_EQ(msstest::bound_values(odbc_).at(0), expected);
  MUB_Bitmap_Destroy(bits);
}

// A db_owner needs no filter; a user with a permission-cache table sees other
// owners' tables through it and its own tables.
TEST_F(MssRegistry, FullScanFiltersByThePermissionCache) {
  open_measured();
  inst_->permission_threshold = 250;
  // The mask 30 is 2 + 4 + 8 + 16, all four permission bits. With it the plain statement is
  // expected although the threshold is not negative.
  inst_->role_cache.push_back(MSS_DATABASE_ROLES{u"gisdb", {u"db_owner"}, 30});
  DB_REGINFO out{};
  odbc_.expect(
      (std::string("SELECT ") + kColumns + " FROM gisdb.vyr.VYR_table_registry")
          .c_str());
  scan_columns();
  row("3", "ROADS");
  ASSERT_EQ(DB_registration_scan(inst_, 1, &out), 0);
  EXPECT_EQ(DB_registration_scan(inst_, 0, &out), QO_NO_MORE_ROWS);

  // The role name stays db_owner and just the mask drops to 2, so the filter follows the mask and
  // not the name.
  inst_->role_cache.back().mask = 2;
  inst_->vyr_id = 42;
  inst_->perm_caches.push_back(
      MSS_PERM_CACHE{u"gisdb", u"##perm_cache_42_1_ab12"});
  // The first half takes the registrations listed in the cache table, with DISTINCT because the
  // join repeats a registration that has several cache rows. The second half adds the user's own
  // tables in this database, which need no cache row.
  odbc_.expect("SELECT "
               "DISTINCT(t.registration_id),database_name,table_name,owner,"
               "rowid_column,description,object_flags,"
               "registration_date,config_keyword,minimum_id,imv_view_name FROM "
               "gisdb.vyr.VYR_table_registry t inner join "
               "##perm_cache_42_1_ab12 p on t.registration_id = "
               "p.registration_id UNION ALL SELECT registration_id,"
               "database_name,table_name,owner,rowid_column,description,object_"
               "flags,registration_date,config_keyword,"
               "minimum_id,imv_view_name FROM gisdb.vyr.VYR_table_registry "
               "WHERE database_name = ? AND owner = ?");
  odbc_.binds({"gisdb", "editor1"});
  scan_columns();
  row("4", "PARCELS", "clerk2");
  ASSERT_EQ(DB_registration_scan(inst_, 1, &out), 0);
  EXPECT_EQ(out.registration_id, 4);
  EXPECT_EQ(msstest::bound_values(odbc_).back(), "1=gisdb;2=editor1;");
}

// A negative threshold, another database's rows in the registry or no cache to
// be found leave the scan unfiltered.
TEST_F(MssRegistry, FullScanWithoutACacheGoesUnfiltered) {
  open_measured();
  // Mask 2 is short of the four bits and no cache table is on record, so the scan sends the probe
  // below before its own statement.
  inst_->role_cache.push_back(
      MSS_DATABASE_ROLES{u"gisdb", {u"db_datareader"}, 2});
  inst_->permission_threshold = 250;
  // Looks for one table of another owner in this database. The script gives the columns without a
  // row, so there is nothing to hide and the plain scan follows.
  odbc_.expect(
      "SELECT TOP 1 owner, table_name from gisdb.vyr.VYR_table_registry WHERE "
      "database_name = ? AND OWNER != ?");
  odbc_.binds({"gisdb", "editor1"});
  odbc_.column("owner", -9, 32, 0, true);
  odbc_.column("table_name", -9, 160, 0, true);
  odbc_.expect(
      (std::string("SELECT ") + kColumns + " FROM gisdb.vyr.VYR_table_registry")
          .c_str());
  scan_columns();
  row("3", "ROADS");
  DB_REGINFO out{};
  ASSERT_EQ(DB_registration_scan(inst_, 1, &out), 0);
  // With -1 the probe is no longer expected: the threshold is tested before anything about other
  // owners is asked.
  inst_->permission_threshold = -1;
  odbc_.expect(
      (std::string("SELECT ") + kColumns + " FROM gisdb.vyr.VYR_table_registry")
          .c_str());
  scan_columns();
  row("3", "ROADS");
  ASSERT_EQ(DB_registration_scan(inst_, 1, &out), 0)
      << "a start discards the unfinished scan";
  EXPECT_EQ(out.registration_id, 3);
}

TEST_F(MssRegistry, ModifiedScanBindsTheLineageSegment) {
  open_measured();
  // Read it from the inside out: the lineage ids in the segment, the registrations modified in
  // those states, then their registry rows. The segment is half open, so bounds of 10 and 20 take
  // in 10 and leave out 20.
  const char* scan_sql = ("SELECT r.registration_id, r.database_name, r.table_name, "
               "r.owner, r.rowid_column, r.description, "
               "r.object_flags, r.registration_date, r.config_keyword, "
               "r.minimum_id, r.imv_view_name FROM "
               "gisdb.vyr.VYR_table_registry r WHERE r.registration_id IN "
               "(SELECT m.registration_id FROM "
               "gisdb.vyr.VYR_mvtables_modified m WHERE m.state_id IN (SELECT "
               "l.lineage_id FROM gisdb.vyr.VYR_state_lineages l "
               "WHERE l.lineage_name = ? AND l.lineage_id >= ? AND "
               "l.lineage_id < ?)) ORDER BY r.registration_id");
  odbc_.expect(scan_sql);
  odbc_.binds({"7", "10", "20"});
  scan_columns();
  row("5", "ROADS");
  DB_REGINFO out{};
  EXPECT_EQ(
      vyr::sqlserver::db_registration_scan_modified(inst_, 0, 0, 0, 0, &out),
      QO_SCAN_NOT_OPEN);
  // The call takes the two bounds and then the lineage name, while the statement binds the name
  // first: 10, 20, 7 becomes 7, 10, 20.
  ASSERT_EQ(
      vyr::sqlserver::db_registration_scan_modified(inst_, 1, 10, 20, 7, &out),
      0);
  EXPECT_EQ(out.registration_id, 5);
  EXPECT_EQ(
      vyr::sqlserver::db_registration_scan_modified(inst_, 0, 0, 0, 0, &out),
      QO_NO_MORE_ROWS);
  EXPECT_EQ(msstest::bound_values(odbc_).back(), "1=7;2=10;3=20;");

  // The shared-state manager's list of them (a save to base's tables) scans the same way.
  odbc_.expect(scan_sql);
  odbc_.binds({"5", "0", "6"});
  scan_columns();
  row("5", "ROADS");
  vyr::sm::SharedStateStore& store = vyr::sqlserver::services()->shared_state_store();
  ASSERT_EQ(store.registration_scan_modified(inst_, 1, 0, 6, 5, &out), 0);
  EXPECT_EQ(out.registration_id, 5);
  EXPECT_EQ(store.registration_scan_modified(inst_, 0, 0, 0, 0, &out), QO_NO_MORE_ROWS);
  EXPECT_EQ(msstest::bound_values(odbc_).back(), "1=5;2=0;3=6;");
}

// Only records marked -1 are asked; the owner's own tables and a db_owner's
// hold all four without a statement.
TEST_F(MssRegistry, PermissionsFillOnlyUnknownMasks) {
  open_measured();
  // The role entry is spelled GISDB and the records say gisdb, so the database has to be matched
  // without regard to case.
  inst_->role_cache.push_back(MSS_DATABASE_ROLES{u"GISDB", {u"db_owner"}, 30});
  DB_REGINFO list[] = {registration(1, u"ROADS"),
                       registration(2, u"PARCELS", u"clerk2"),
                       registration(3, u"RIVERS", u"clerk2")};
  for (DB_REGINFO &r : list)
    vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"gisdb");
  list[0].permissions = -1;
  list[1].permissions = -1;
  // 6 is 2 + 4. The db_owner entry would give 30, so the 6 found afterwards shows that a known
  // mask is not worked out again.
  list[2].permissions = 6;
  ASSERT_EQ(DB_registration_list_get_permissions(inst_, list, 3), 0);
  EXPECT_EQ(list[0].permissions, 30) << "the user's own table";
  EXPECT_EQ(list[1].permissions, 30) << "db_owner of the database";
  EXPECT_EQ(list[2].permissions, 6) << "known already";
  EXPECT_TRUE(msstest::bound_values(odbc_).empty());
}

} // namespace
