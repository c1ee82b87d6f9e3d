// The z/OS shared-state tables: a missing lock table is made with its lock_time "WITH
// DEFAULT" and the DATA_DICTIONARY storage clause when the record was filled, then
// granted; one without lock_time only gets the column; one of today's layout is left.
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend/instance_admin.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/dbtune_records.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kSequences[] = {
    "VYR.LAYER_ID_GENERATOR",   "VYR.TABLE_ID_GENERATOR",   "VYR.RASTERCOLUMN_ID_GENERATOR",
    "VYR.STATE_ID_GENERATOR",   "VYR.VERSION_ID_GENERATOR", "VYR.METADATA_ID_GENERATOR",
    "VYR.LOCATOR_ID_GENERATOR", "VYR.CONNECTION_ID_GENERATOR",
};

class Db2ZosLockTables : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("VYR", u"vyr"); }
  static void expect_count(const std::string& sql, const char* count) {
    scripted_db2().expect(sql.c_str());
    scripted_db2().column("1", SQL_BIGINT, 19, 0, false);
    if (count) scripted_db2().row({count});
  }
};

TEST_F(Db2ZosLockTables, AMissingTableIsMadeWithDefaultAndStorageAnOlderOneGetsItsColumn) {
  struct Case {
    bool filled;  // the storage record was filled from the DBTUNE table
    const char* suffix;
  } cases[] = {{true, "IN VYRLOCKS"}, {false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filled);
    auto& odbc = scripted_db2();
    for (const char* s : kSequences) odbc.expect(("SELECT PREVVAL FOR " + std::string(s) + " FROM SYSIBM.SYSDUMMY1").c_str());
    // LAYER_LOCKS is missing: made, then granted.
    odbc.expect("SELECT COUNT(*) FROM GISDB.VYR.LAYER_LOCKS");
    odbc.fail_prepare("42704", -204, "GISDB.VYR.LAYER_LOCKS is an undefined name");
    odbc.expect((std::string("CREATE TABLE GISDB.VYR.LAYER_LOCKS (vyr_id INTEGER NOT NULL, layer_id   INTEGER NOT NULL, "
                             "autolock   CHAR(1) NOT NULL, lock_type  CHAR(1) NOT NULL, lock_time  TIMESTAMP NOT NULL "
                             "WITH DEFAULT, minx       INTEGER, miny       INTEGER, maxx       INTEGER, maxy       "
                             "INTEGER, CONSTRAINT layer_locks_pk PRIMARY KEY (vyr_id, layer_id, autolock, "
                             "lock_type)) ") +
                 c.suffix)
                    .c_str());
    odbc.expect("GRANT SELECT ON GISDB.VYR.LAYER_LOCKS TO PUBLIC");
    // STATE_LOCKS of an older release: only the column.
    expect_count("SELECT COUNT(*) FROM GISDB.VYR.STATE_LOCKS", "0");
    odbc.expect("SELECT lock_time FROM GISDB.VYR.STATE_LOCKS");
    odbc.fail_prepare("42S22", -206, "LOCK_TIME is not valid in the context where it is used");
    odbc.expect("ALTER TABLE GISDB.VYR.STATE_LOCKS ADD lock_time TIMESTAMP NOT NULL WITH DEFAULT");
    // The others are of today's layout.
    for (const char* t : {"TABLE_LOCKS", "OBJECT_LOCKS"}) {
      expect_count(std::string("SELECT COUNT(*) FROM GISDB.VYR.") + t, "0");
      odbc.expect((std::string("SELECT lock_time FROM GISDB.VYR.") + t).c_str());
      odbc.column("LOCK_TIME", SQL_TYPE_TIMESTAMP, 26, 6, false);
    }
    expect_count("SELECT COUNT(*) FROM GISDB.VYR.PROCESS_INFORMATION", "0");
    odbc.expect("SELECT COUNT(*) FROM SYSIBM.SYSTABCONST WHERE TBCREATOR = ? AND TBNAME = ? AND CONSTNAME = ? ");
    odbc.binds({"VYR", "PROCESS_INFORMATION", "PROCESS_UK"});
    odbc.column("1", SQL_INTEGER, 10, 0, false);
    odbc.row({"0"});
    odbc.expect("SELECT app_id FROM GISDB.VYR.PROCESS_INFORMATION");
    odbc.column("APP_ID", SQL_VARCHAR, 128, 0, false);
    expect_count("SELECT COUNT(*) FROM GISDB.VYR.TABLES_MODIFIED", "6");
    expect_count("SELECT COUNT(*) FROM GISDB.VYR.LINEAGES_MODIFIED", "3");
    DB_SYSTAB_STORAGE_CONFIG storage{};
    if (c.filled) {
      storage.state = DB_SYSTAB_STORAGE_FILLED;
      vyr::core::wcopy(storage.text[DB_SYSTAB_B_STORAGE], DB_SYSTAB_STORAGE_TEXT_LEN, u"IN VYRLOCKS");
    } else {
      // A record the file reader left below the mark adds no clause.
      vyr::core::wcopy(storage.text[DB_SYSTAB_B_STORAGE], DB_SYSTAB_STORAGE_TEXT_LEN, u"IN GISDB.IGNORED");
    }
    EXPECT_EQ(DB_instance_shared_memory_create(inst_, &storage), 0) << odbc.faults();
    EXPECT_EQ(odbc.faults(), "");
  }
}

}  // namespace
