// The global-id indexes of versioned registered tables at an upgrade: only a versioned
// table whose global-id column has its UUID_<id> index gets the new ones, the names read
// from the registries bound in the catalogue query and delimited in the DDL, and a unique
// index the rows refuse made as a plain one.
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "tables/db2_globalid_index.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kScan =
    "SELECT a.owner,a.table_name,a.column_name,       b.registration_id,b.object_flags,b.rowid_column FROM "
    "GISDB.VYR.COLUMN_REGISTRY a,GISDB.VYR.TABLE_REGISTRY b WHERE a.object_flags = 256 AND       a.owner = "
    "b.owner AND       a.table_name = b.table_name AND       UPPER(b.table_name) NOT LIKE 'KWX\\_%' ESCAPE '\\'";
constexpr const char* kHasIndex =
    "SELECT 1 FROM SYSCAT.INDEXES a, SYSCAT.INDEXCOLUSE b WHERE a.INDSCHEMA = b.INDSCHEMA AND a.INDNAME = "
    "b.INDNAME AND a.TABSCHEMA = ? AND a.TABNAME = ? AND b.COLNAME = ? AND a.INDNAME = ?";

class Db2GlobalIdIndex : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("VYR", u"vyr"); }
};

TEST_F(Db2GlobalIdIndex, OnlyAVersionedTableWithItsUuidIndexGetsTheNewOnes) {
  scripted_db2().expect(kScan);
  scripted_db2().on_connection(primary_);
  scripted_db2().column("OWNER", SQL_VARCHAR, 32, 0, false);
  scripted_db2().column("TABLE_NAME", SQL_VARCHAR, 160, 0, false);
  scripted_db2().column("COLUMN_NAME", SQL_VARCHAR, 32, 0, false);
  scripted_db2().column("REGISTRATION_ID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("OBJECT_FLAGS", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("ROWID_COLUMN", SQL_VARCHAR, 32, 0, true);
  scripted_db2().row({"EDITOR1", "PARCELS", "GLOBALID", "7", "9", "OBJECTID"});  // versioned, has UUID_7
  scripted_db2().row({"EDITOR1", "ROADS", "GLOBALID", "8", "8", "OBJECTID"});    // versioned, lacks UUID_8
  scripted_db2().row({"EDITOR1", "PLAIN", "GLOBALID", "9", "1", "OBJECTID"});    // not versioned: not asked
  scripted_db2().expect(kHasIndex);
  scripted_db2().binds({"EDITOR1", "PARCELS", "GLOBALID", "UUID_7"});
  scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
  scripted_db2().row({"1"});
  scripted_db2().expect("CREATE UNIQUE INDEX EDITOR1.UUID_OID_7 ON EDITOR1.PARCELS(GLOBALID,OBJECTID)");
  scripted_db2().fail("23505", -603, "SQL0603N  A unique index cannot be created because the table contains duplicate rows.");
  scripted_db2().expect("DROP INDEX EDITOR1.UUID_OID_7");
  scripted_db2().fail("42704", -204, "SQL0204N  \"EDITOR1.UUID_OID_7\" is an undefined name.");
  scripted_db2().expect("CREATE INDEX EDITOR1.UUID_OID_7 ON EDITOR1.PARCELS(GLOBALID,OBJECTID)");
  scripted_db2().expect("CREATE INDEX EDITOR1.UUID_7_A ON EDITOR1.A7(GLOBALID)");
  scripted_db2().expect("CREATE INDEX EDITOR1.UUID_OID_7_A ON EDITOR1.A7(GLOBALID,OBJECTID)");
  // The table's statistics after its new indexes (its adds table's only through a
  // registration the server knows).
  scripted_db2().expect("CALL SYSPROC.ADMIN_CMD(?)");
  scripted_db2().binds({"RUNSTATS ON TABLE \"EDITOR1\".\"PARCELS\" WITH DISTRIBUTION AND DETAILED INDEXES ALL"});
  scripted_db2().expect(kHasIndex);
  scripted_db2().binds({"EDITOR1", "ROADS", "GLOBALID", "UUID_8"});
  scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
  EXPECT_EQ(vyr::db2::db_upgrade_globalid_index(inst_), 0);
}

TEST_F(Db2GlobalIdIndex, RegistriesThatCannotBeReadAreTheExtendedError) {
  scripted_db2().expect(kScan);
  scripted_db2().fail_prepare("42S02", -204, "SQL0204N  \"VYR.COLUMN_REGISTRY\" is an undefined name.");
  EXPECT_EQ(vyr::db2::db_upgrade_globalid_index(inst_), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -204);
}

}  // namespace
