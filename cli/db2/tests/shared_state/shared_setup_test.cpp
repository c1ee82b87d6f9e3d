// The installation's check and set-up of the shared state: a missing sequence or a lock
// table of an older layout is the check's answer, and a stamps table of another layout
// is made again by the set-up while one of today's stays.
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend/instance_admin.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kCheckedSequences[] = {
    "VYR.LAYER_ID_GENERATOR",    "VYR.TABLE_ID_GENERATOR",   "VYR.RASTERCOLUMN_ID_GENERATOR",
    "VYR.STATE_ID_GENERATOR",    "VYR.VERSION_ID_GENERATOR", "VYR.METADATA_ID_GENERATOR",
    "VYR.LOCATOR_ID_GENERATOR",  "VYR.CONNECTION_ID_GENERATOR",
};

class Db2SharedSetup : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("VYR", u"vyr"); }
  // Each sequence's probe; `missing` (when given) is undefined.
  void expect_sequences(const std::string& missing = "") {
    for (const char* s : kCheckedSequences) {
      scripted_db2().expect(("SELECT PREVVAL FOR " + std::string(s) + " FROM SYSIBM.SYSDUMMY1").c_str());
      if (missing == s) {
        scripted_db2().fail_prepare("42704", -204, "an undefined name");
        return;
      }
    }
  }
  void expect_count(const std::string& sql, const char* count) {
    scripted_db2().expect(sql.c_str());
    scripted_db2().column("1", SQL_BIGINT, 19, 0, false);
    scripted_db2().row({count});
  }
};

TEST_F(Db2SharedSetup, TheCheckAnswersTheFirstMissingObject) {
  struct Case {
    const char* missing_sequence;
    int answer;
  };
  // A missing layer sequence is -1, any other -37.
  for (const Case& c : {Case{"VYR.LAYER_ID_GENERATOR", QO_FAILURE}, Case{"VYR.VERSION_ID_GENERATOR", QO_TABLE_NOEXIST}}) {
    SCOPED_TRACE(c.missing_sequence);
    expect_sequences(c.missing_sequence);
    EXPECT_EQ(DB_instance_shared_memory_exists(inst_), c.answer);
  }
  // A lock table made before lock_time.
  expect_sequences();
  scripted_db2().expect("SELECT lock_time FROM GISDB.VYR.LAYER_LOCKS");
  scripted_db2().expect("SELECT lock_time FROM GISDB.VYR.STATE_LOCKS");
  scripted_db2().fail_prepare("42S22", -206, "LOCK_TIME is not valid");
  EXPECT_EQ(DB_instance_shared_memory_exists(inst_), QO_COLUMN_NOEXIST);
}

TEST_F(Db2SharedSetup, TheSetUpMakesAStampsTableOfAnotherLayoutAgain) {
  auto& odbc = scripted_db2();
  expect_sequences();
  for (const char* t : {"LAYER_LOCKS", "STATE_LOCKS", "TABLE_LOCKS", "OBJECT_LOCKS"}) {
    expect_count(std::string("SELECT COUNT(*) FROM GISDB.VYR.") + t, "0");
    odbc.expect((std::string("SELECT lock_time FROM GISDB.VYR.") + t).c_str());
  }
  expect_count("SELECT COUNT(*) FROM GISDB.VYR.PROCESS_INFORMATION", "0");
  odbc.expect("SELECT COUNT(*) FROM SYSCAT.TABCONST WHERE TABSCHEMA = ? AND TABNAME = ? AND CONSTNAME = ? ");
  odbc.on_connection(autonomous_);
  odbc.binds({"VYR", "PROCESS_INFORMATION", "PROCESS_UK"});
  odbc.column("1", SQL_INTEGER, 10, 0, false);
  odbc.row({"0"});
  odbc.expect("SELECT app_id FROM GISDB.VYR.PROCESS_INFORMATION");
  odbc.column("APP_ID", SQL_VARCHAR, 128, 0, false);
  // Five rows: an older layout, dropped and made again with its six rows.
  expect_count("SELECT COUNT(*) FROM GISDB.VYR.TABLES_MODIFIED", "5");
  odbc.expect("DROP TABLE GISDB.VYR.TABLES_MODIFIED");
  odbc.expect(
      "CREATE TABLE GISDB.VYR.TABLES_MODIFIED (table_name VARCHAR(32) NOT NULL,      time_last_modified  TIMESTAMP NOT "
      "NULL,      CONSTRAINT tables_modified_pk PRIMARY KEY (table_name)) ");
  for (const char* row :
       {"LAYERS", "TABLE_REGISTRY", "VYR_XML_COLUMNS", "RASTER_COLUMNS", "HISTORICAL_ARCHIVES", "VYR_ARCHIVES"}) {
    odbc.expect("INSERT INTO GISDB.VYR.TABLES_MODIFIED VALUES (?,CURRENT TIMESTAMP)");
    odbc.binds({row});
  }
  odbc.expect("GRANT SELECT ON GISDB.VYR.TABLES_MODIFIED TO PUBLIC");
  expect_count("SELECT COUNT(*) FROM GISDB.VYR.LINEAGES_MODIFIED", "3");
  EXPECT_EQ(DB_instance_shared_memory_create(inst_, nullptr), 0);
}

}  // namespace
