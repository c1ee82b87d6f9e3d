// A registered DB2 column's new definition: a grown VARCHAR altered on the business
// table and on A<n> (SET DATA TYPE, then REORG and RUNSTATS through ADMIN_CMD with the
// command bound) before its registry row is written; changes the table's rows or the
// column's role do not allow refused before any DDL; a 32-bit column made 64-bit in the
// registry alone.
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_scripted.h"
#include "registry/db2_column_alter_fixture.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "vyr/server_config.h"

namespace {

using db2test::scripted_db2;

class Db2RegisteredColumnAlter : public db2test::Db2ColumnAlterTest {};

// Grown on a table with rows: the business table, then A12, in one unit of work, each
// then reorganised and analysed under the owner, then the registry row.
TEST_F(Db2RegisteredColumnAlter, AGrownVarcharReachesBothTablesThenTheRegistry) {
  auto expect_cmd = [](const char* command) {
    scripted_db2().expect("CALL SYSPROC.ADMIN_CMD(?)");
    scripted_db2().binds({command});
  };
  expect_column("5", "40", nullptr, SQL_VARCHAR, 40);
  expect_count("GIS.ROADS", "3");
  expect_count("GIS.A12", "1");
  for (const char* t : {"ROADS", "A12"})
    scripted_db2().expect(
        (std::string("ALTER TABLE GIS.") + t + " ALTER COLUMN NOTE SET DATA TYPE VARCHAR(80)").c_str());
  for (const char* t : {"ROADS", "A12"}) {
    expect_cmd((std::string("REORG TABLE \"GIS\".\"") + t + "\"").c_str());
    expect_cmd((std::string("RUNSTATS ON TABLE \"GIS\".\"") + t + "\" WITH DISTRIBUTION AND DETAILED INDEXES ALL").c_str());
  }
  expect_registry_write("5", "80");
  const DB_COLUMN_REGINFO c = wanted(DB_CT_STRING, 80);
  expect_registry_stamp();
  EXPECT_EQ(DB_registered_column_metadata_alter(inst_, &reg_, &c), 0);
}

// Each refusal comes before any DDL.
TEST_F(Db2RegisteredColumnAlter, ChangesTheRowsOrTheTypeDoNotAllowAreRefused) {
  struct Case {
    const char* name;
    const char *type, *size;  // the registered column
    DB_COLUMN_REGINFO wanted;
    int32_t int64types;
    bool counts;  // the tables' rows are counted
    int expected;
  };
  DB_COLUMN_REGINFO other_flags = wanted(DB_CT_STRING, 80);
  other_flags.object_flags |= DB_COLREG_ROWID_MANAGED;
  const Case cases[] = {
      {"shrunk with rows", "5", "40", wanted(DB_CT_STRING, 20), 1, true, QO_UNSUPPORTED},
      {"64-bit without INT64TYPES", "2", "10", wanted(DB_CT_INT64, 19), 0, false, QO_INVALID_COLUMN_TYPE},
      {"another type with rows", "5", "40", wanted(DB_CT_INTEGER, 10), 1, true, QO_UNSUPPORTED},
      {"SMALLINT too wide", "1", "5", wanted(DB_CT_SMALLINT, 6), 1, true, QO_NAME_TOO_LONG},
      {"a flag beyond the switchable ones", "5", "40", other_flags, 1, true, QO_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config_.int64types = c.int64types;
    expect_column(c.type, c.size, nullptr, SQL_VARCHAR, 40);
    if (c.counts) {
      expect_count("GIS.ROADS", "3");
      expect_count("GIS.A12", "0");
    }
    EXPECT_EQ(DB_registered_column_metadata_alter(inst_, &reg_, &c.wanted), c.expected);
  }
  // A column the registry does not hold, another user's table.
  scripted_db2().expect(
      "SELECT column_name,vyr_type,column_size,decimal_digits,object_flags,object_id,description FROM   "
      "GISDB.VYR.COLUMN_REGISTRY WHERE  database_name = ? AND owner = ? AND table_name = ? ");
  scripted_db2().binds({"GISDB", "GIS", "ROADS"});
  scripted_db2().column("COLUMN_NAME", SQL_VARCHAR, 32, 0, false);
  scripted_db2().expect("SELECT NOTE FROM GIS.ROADS");
  scripted_db2().column("NOTE", SQL_VARCHAR, 40, 0, true);
  const DB_COLUMN_REGINFO c = wanted(DB_CT_STRING, 80);
  EXPECT_EQ(DB_registered_column_metadata_alter(inst_, &reg_, &c), QO_COLUMN_NOEXIST);
  DB_REGINFO other = reg_;
  vyr::core::wcopy(other.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
  EXPECT_EQ(DB_registered_column_metadata_alter(inst_, &other, &c), QO_NO_PERMISSIONS);
}

// INTEGER made 64-bit with INT64TYPES 1: the registry row alone, no DDL.
TEST_F(Db2RegisteredColumnAlter, AnIntegerMade64BitChangesOnlyTheRegistry) {
  expect_column("2", "10", nullptr, SQL_INTEGER, 10);
  expect_registry_write("11", "19");
  const DB_COLUMN_REGINFO c = wanted(DB_CT_INT64, 19);
  expect_registry_stamp();
  EXPECT_EQ(DB_registered_column_metadata_alter(inst_, &reg_, &c), 0);
}

// DB2's own forms where z/OS writes others: a VARCHAR beyond 32,672 becomes a CLOB, and
// a NOT NULL rule is set on the table.
TEST_F(Db2RegisteredColumnAlter, DbTwosLongestVarcharAndNullRuleAreItsOwn) {
  auto expect_altered = [](const char* change) {
    scripted_db2().expect((std::string("ALTER TABLE GIS.ROADS") + change).c_str());
    scripted_db2().expect("CALL SYSPROC.ADMIN_CMD(?)");
    scripted_db2().binds({"REORG TABLE \"GIS\".\"ROADS\""});
    scripted_db2().expect("CALL SYSPROC.ADMIN_CMD(?)");
    scripted_db2().binds({"RUNSTATS ON TABLE \"GIS\".\"ROADS\" WITH DISTRIBUTION AND DETAILED INDEXES ALL"});
  };
  reg_.object_flags = 0;
  expect_column("5", "40", nullptr, SQL_VARCHAR, 40);
  expect_count("GIS.ROADS", "3");
  expect_altered(" ALTER COLUMN NOTE SET DATA TYPE CLOB(32704)");
  expect_registry_write("5", "32704");
  const DB_COLUMN_REGINFO longest = wanted(DB_CT_STRING, 32704);
  expect_registry_stamp();
  EXPECT_EQ(DB_registered_column_metadata_alter(inst_, &reg_, &longest), 0);

  expect_column("5", "40", nullptr, SQL_VARCHAR, 40);
  expect_count("GIS.ROADS", "3");
  expect_altered(" ALTER COLUMN NOTE SET NOT NULL");
  expect_registry_write("5", "40", "<null>", "0");
  DB_COLUMN_REGINFO not_null = wanted(DB_CT_STRING, 40);
  not_null.object_flags = 0;
  expect_registry_stamp();
  EXPECT_EQ(DB_registered_column_metadata_alter(inst_, &reg_, &not_null), 0);
}

// A failed ALTER of A12 rolls back the business table's: the two never differ.
TEST_F(Db2RegisteredColumnAlter, AFailedAddsTableAlterLeavesTheBusinessTableAsItWas) {
  expect_column("5", "40", nullptr, SQL_VARCHAR, 40);
  expect_count("GIS.ROADS", "3");
  expect_count("GIS.A12", "1");
  scripted_db2().expect("ALTER TABLE GIS.ROADS ALTER COLUMN NOTE SET DATA TYPE VARCHAR(80)");
  scripted_db2().expect("ALTER TABLE GIS.A12 ALTER COLUMN NOTE SET DATA TYPE VARCHAR(80)");
  scripted_db2().fail("57011", -904, "SQL0904N  unavailable");
  const size_t mark = scripted_db2().transactions().size();
  const DB_COLUMN_REGINFO c = wanted(DB_CT_STRING, 80);
  EXPECT_EQ(DB_registered_column_metadata_alter(inst_, &reg_, &c), QO_UNSUPPORTED);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "rollback " + std::to_string(primary_) + ";");
  EXPECT_EQ(inst_->common.xerr.dbms_code, -904);
}

}  // namespace
