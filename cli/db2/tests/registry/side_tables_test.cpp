// The side objects' small services over the scripted driver: the modified records
// cleared (none to clear is no failure), the admin user's rights on a side table, and
// the row-id column's one-column primary key dropped only when it is one.
#include <sql.h>

#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "registry/db2_side_tables.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace db2_side_tables_test {

using db2test::scripted_db2;

class Db2SideTables : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
};

// The procedure's out code decides the result, not the success of the call itself: codes from
// -20000 down carry the engine's own error, so -20220 becomes -220 (QO_TABLE_NOREGISTERED), while
// a plain DBMS code such as -911 becomes QO_DB_IO_ERROR. -20020 is the one nonzero code here that
// counts as success.
TEST_F(Db2SideTables, ClearingModifiedRecordsReadsTheProceduresCode) {
  const struct {
    const char* code;
    int rc;
  } cases[] = {{"0", 0}, {"-20020", 0}, {"-20220", QO_TABLE_NOREGISTERED}, {"-911", QO_DB_IO_ERROR}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    scripted_db2().expect("call VYR.vyr_clear_modified (?,?,?)");
    scripted_db2().on_connection(primary_);
    scripted_db2().binds({"12", "<out>", "<out>"});
    // Markers count from 1: the registration id is marker 1, the out code marker 2 and the message
    // marker 3.
    scripted_db2().output(2, c.code);
    scripted_db2().output(3, "");
    // The transaction log keeps growing across the cases, so only the part after this mark belongs
    // to the call below. It must stay empty on failure too: ending the unit of work is left to the
    // caller.
    const size_t mark = scripted_db2().transactions().size();
    EXPECT_EQ(vyr::db2::db_registered_table_clear_modified(inst_, 12), c.rc);
    EXPECT_EQ(scripted_db2().transactions().substr(mark), "") << "nothing is committed here";
    DB_XERR x{};
    DB_instance_get_xerr(&x, inst_);
    // For -20020 this also shows that the tolerated code leaves no error behind in the instance.
    if (c.rc == 0) EXPECT_EQ(x.code, 0);
  }
}

TEST_F(Db2SideTables, TheAdminUserGetsItsRightsOnASideTable) {
  const char* grant = "GRANT SELECT,DELETE,UPDATE,INSERT ON GISDB.EDITOR1.D12 TO USER VYR";
  scripted_db2().expect(grant);
  scripted_db2().on_connection(primary_);
  EXPECT_EQ(vyr::db2::S_grant_all_privileges_to_vyr(inst_, u"GISDB.EDITOR1.D12"), 0);
  scripted_db2().expect(grant);
  // SQLSTATE 42704 (undefined object) is told apart from other failures and becomes
  // QO_TABLE_NOEXIST.
  scripted_db2().fail("42704", -204, "D12 is an undefined name");
  EXPECT_EQ(vyr::db2::S_grant_all_privileges_to_vyr(inst_, u"GISDB.EDITOR1.D12"), QO_TABLE_NOEXIST);
}

TEST_F(Db2SideTables, TheRowIdColumnLosesItsPrimaryKeyOnlyWhenItIsTheWholeKey) {
  DB_REGINFO reg{};
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  // COLCOUNT = 1 together with UNIQUERULE 'P' keeps a composite primary key that merely includes
  // OBJECTID from matching.
  const char* probe =
      " SELECT    si.INDNAME AS pk_name  FROM    SYSCAT.INDEXES si,  SYSCAT.INDEXCOLUSE sc  WHERE si.TABSCHEMA = ?  AND "
      "si.TABNAME = ?  AND sc.COLNAME = ?  AND si.UNIQUERULE = 'P'  AND si.COLCOUNT = 1  AND si.INDSCHEMA = "
      "sc.INDSCHEMA  AND si.INDNAME = sc.INDNAME ";
  // Without a row from the probe no ALTER is expected and the answer is still 0.
  for (bool key : {false, true}) {
    scripted_db2().expect(probe);
    scripted_db2().on_connection(primary_);
    scripted_db2().binds({"EDITOR1", "ROADS", "OBJECTID"});
    scripted_db2().column("PK_NAME", SQL_VARCHAR, 128, 0, false);
    if (key) {
      scripted_db2().row({"ROADS_PK"});
      scripted_db2().expect("ALTER TABLE EDITOR1.ROADS DROP PRIMARY KEY ");
    }
    EXPECT_EQ(vyr::db2::db_registered_table_drop_rowid_primary_key(inst_, &reg), 0) << key;
  }
}

// The row-id column's unique index on the owner's table, its one-column primary key
// looked for first; an index there already is no failure.
TEST_F(Db2SideTables, TheRowIdIndexIsMadeOnTheOwnersTable) {
  // The registration id stays 0 here, so the 12 in R12_RK1 can come only from the name passed in,
  // not from the registration.
  DB_REGINFO reg{};
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  for (bool there : {false, true}) {
    scripted_db2().expect(
        " SELECT    si.INDNAME AS pk_name  FROM    SYSCAT.INDEXES si,  SYSCAT.INDEXCOLUSE sc  WHERE si.TABSCHEMA = ?  "
        "AND si.TABNAME = ?  AND sc.COLNAME = ?  AND si.UNIQUERULE = 'P'  AND si.COLCOUNT = 1  AND si.INDSCHEMA = "
        "sc.INDSCHEMA  AND si.INDNAME = sc.INDNAME ");
    scripted_db2().binds({"EDITOR1", "ROADS", "OBJECTID"});
    // The probe returns no row in either pass, so the CREATE follows both times.
    scripted_db2().column("PK_NAME", SQL_VARCHAR, 128, 0, false);
    scripted_db2().expect("CREATE UNIQUE INDEX R12_RK1 on EDITOR1.ROADS (OBJECTID ASC) ");
    scripted_db2().on_connection(primary_);
    // SQLSTATE 42710 with -601 means the name is already taken, and the call still answers 0.
    if (there) scripted_db2().fail("42710", -601, "R12_RK1 already exists");
    EXPECT_EQ(vyr::db2::db_registered_table_create_rowid_index(inst_, &reg, u"R12_RK1"), 0) << there;
  }
}

}  // namespace db2_side_tables_test
