// Privileges on a multiversioned registered table over the scripted driver: SELECT alone
// reaches the adds and deletes tables and not the row-id generator; UPDATE gives all four
// on the side tables and the generator; a revoke takes only what the grantee holds (-105
// for nothing), and one that leaves the grantee a write privilege leaves the side tables
// and the generator alone.
#include <sql.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace db2_registered_grants_test {

using db2test::scripted_db2;

class Db2RegisteredGrants : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    reg_.registration_id = 12;
    vyr::core::wcopy(reg_.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    reg_.object_flags = 0x1 | 0x2 | 0x8;
  }
  static void ddl(const std::string& sql) {
    scripted_db2().expect(sql.c_str());
  }
  // What EDITOR2 was granted on the table itself: DELETE, INSERT, SELECT, UPDATE.
  static void held(const char* d, const char* i, const char* s, const char* u) {
    scripted_db2().expect(
        "SELECT DELETEAUTH, INSERTAUTH, SELECTAUTH, UPDATEAUTH FROM SYSCAT.TABAUTH WHERE TABSCHEMA = ? AND TABNAME = ? "
        "AND GRANTEE = ?");
    scripted_db2().binds({"EDITOR1", "ROADS", "EDITOR2"});
    for (const char* c : {"DELETEAUTH", "INSERTAUTH", "SELECTAUTH", "UPDATEAUTH"})
      scripted_db2().column(c, SQL_CHAR, 1, 0, false);
    scripted_db2().row({d, i, s, u});
  }
  DB_REGINFO reg_{};
};

TEST_F(Db2RegisteredGrants, SelectReachesTheSideTablesAndAWriteTheGeneratorToo) {
  ddl("GRANT SELECT  ON EDITOR1.ROADS TO EDITOR2");
  ddl("GRANT SELECT  ON EDITOR1.A12 TO EDITOR2");
  ddl("GRANT SELECT  ON EDITOR1.D12 TO EDITOR2");
  ASSERT_EQ(DB_registered_table_grant_access(inst_, &reg_, 2, 0, u"EDITOR2"), 0);

  ddl("GRANT UPDATE, SELECT  ON EDITOR1.ROADS TO EDITOR2");
  ddl("GRANT UPDATE, INSERT, DELETE, SELECT  ON EDITOR1.A12 TO EDITOR2");
  ddl("GRANT UPDATE, INSERT, DELETE, SELECT  ON EDITOR1.D12 TO EDITOR2");
  ddl("GRANT UPDATE, INSERT, DELETE, SELECT  ON EDITOR1.I12 TO EDITOR2");
  ASSERT_EQ(DB_registered_table_grant_access(inst_, &reg_, 6, 0, u"EDITOR2"), 0);
}

TEST_F(Db2RegisteredGrants, ARevokeTakesWhatIsHeldAndSparesTheSideTablesOfAWriter) {
  // Nothing of the request held: refused before any statement.
  held("N", "N", "Y", "N");
  EXPECT_EQ(DB_registered_table_revoke_access(inst_, &reg_, 8 | 16, u"EDITOR2"), QO_GRANT_REFUSED);

  // INSERT taken from a grantee who keeps UPDATE: the side tables and the generator stay.
  held("N", "Y", "Y", "Y");
  held("N", "Y", "Y", "Y");
  ddl("REVOKE INSERT  ON EDITOR1.ROADS FROM EDITOR2");
  ASSERT_EQ(DB_registered_table_revoke_access(inst_, &reg_, 8, u"EDITOR2"), 0);

  // UPDATE taken from a grantee who kept no other write: the side tables lose their
  // writes, and the generator goes (one the grantee never had is no failure).
  held("N", "N", "Y", "Y");
  held("N", "N", "Y", "Y");
  ddl("REVOKE UPDATE  ON EDITOR1.ROADS FROM EDITOR2");
  ddl("REVOKE UPDATE, INSERT, DELETE  ON EDITOR1.A12 FROM EDITOR2");
  ddl("REVOKE UPDATE, INSERT, DELETE  ON EDITOR1.D12 FROM EDITOR2");
  ddl("REVOKE ALL ON EDITOR1.I12 FROM EDITOR2");
  scripted_db2().fail("42504", -556, "EDITOR2 holds nothing on I12");
  ASSERT_EQ(DB_registered_table_revoke_access(inst_, &reg_, 4, u"EDITOR2"), 0);
}

// A table edited through its multiversioned view: the view takes the table's grants
// (SELECT with any write) and its revokes, or a right taken from the table would stay
// editable through the view's triggers.
TEST_F(Db2RegisteredGrants, TheMultiversionedViewTakesTheTablesGrantsAndRevokes) {
  reg_.object_flags |= 0x10000;
  vyr::core::wcopy(reg_.imv_view_name, DB_REGINFO_TABLE_LEN, u"ROADS_MV");
  ddl("GRANT UPDATE  ON EDITOR1.ROADS TO EDITOR2");
  ddl("GRANT UPDATE, INSERT, DELETE, SELECT  ON EDITOR1.A12 TO EDITOR2");
  ddl("GRANT UPDATE, INSERT, DELETE, SELECT  ON EDITOR1.D12 TO EDITOR2");
  ddl("GRANT UPDATE, SELECT  ON EDITOR1.ROADS_MV TO EDITOR2");
  ddl("GRANT UPDATE, INSERT, DELETE, SELECT  ON EDITOR1.I12 TO EDITOR2");
  ASSERT_EQ(DB_registered_table_grant_access(inst_, &reg_, 4, 0, u"EDITOR2"), 0);

  held("N", "N", "Y", "Y");
  held("N", "N", "Y", "Y");
  ddl("REVOKE UPDATE  ON EDITOR1.ROADS FROM EDITOR2");
  ddl("REVOKE UPDATE, INSERT, DELETE  ON EDITOR1.A12 FROM EDITOR2");
  ddl("REVOKE UPDATE, INSERT, DELETE  ON EDITOR1.D12 FROM EDITOR2");
  ddl("REVOKE UPDATE  ON EDITOR1.ROADS_MV FROM EDITOR2");
  ddl("REVOKE ALL ON EDITOR1.I12 FROM EDITOR2");
  ASSERT_EQ(DB_registered_table_revoke_access(inst_, &reg_, 4, u"EDITOR2"), 0);
}

}  // namespace db2_registered_grants_test

namespace db2_registered_grants_test {

// A table with XML columns: its grant reaches each column's document and index-values
// tables, UPDATE bringing INSERT and DELETE there (updating a document replaces its
// rows), then the row-id generator; a table of another database is refused before any
// statement.
TEST_F(Db2RegisteredGrants, AnXmlTablesGrantReachesItsColumnsTables) {
  reg_.object_flags = 0x1 | 0x2 | DB_REG_XML;
  scripted_db2().expect("GRANT UPDATE, SELECT  ON EDITOR1.ROADS TO EDITOR2");
  scripted_db2().expect("SELECT column_id FROM GISDB.VYR.VYR_XML_COLUMNS WHERE registration_id = ?");
  scripted_db2().binds({"12"});
  scripted_db2().column("COLUMN_ID", SQL_INTEGER, 10, 0, false);
  scripted_db2().row({"3"});
  scripted_db2().expect("GRANT UPDATE, INSERT, DELETE, SELECT  ON EDITOR1.VYR_XML_DOC3 TO EDITOR2");
  scripted_db2().expect("GRANT UPDATE, INSERT, DELETE, SELECT  ON EDITOR1.VYR_XML_IDX3 TO EDITOR2");
  scripted_db2().expect("GRANT UPDATE, INSERT, DELETE, SELECT  ON EDITOR1.I12 TO EDITOR2");
  EXPECT_EQ(DB_registered_table_grant_access(inst_, &reg_, 4, 0, u"EDITOR2"), 0);
  EXPECT_EQ(scripted_db2().faults(), "");

  vyr::core::wcopy(reg_.database_name, DB_REGINFO_NAME_LEN, u"OTHERDB");
  EXPECT_EQ(DB_registered_table_grant_access(inst_, &reg_, 4, 0, u"EDITOR2"), QO_INVALID_DATABASE);
}

}  // namespace db2_registered_grants_test
