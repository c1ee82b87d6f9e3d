// A table's grants copied on DB2 for z/OS: read from SYSIBM.SYSTABAUTH by the source's
// bound creator and name, users' grants alone; each grantee once, its grantors' rows
// together; grantees written as given (quoted when the catalogue name needs it); an
// UPDATE brings INSERT and DELETE only when asked; a failed GRANT stops the copy.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "tables/db2_table_maintenance.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// Feeds catalogue rows to db_table_copy_privileges and checks the GRANT statements it makes of
// them. This query joins a grantee's seven rights into one string and turns the catalogue's blanks
// into N, so a letter's position always names the same right. expect_grants queues the query with
// its rows; the tests then queue the GRANTs in the order they must be sent.
constexpr const char* kZosTabAuth =
    "SELECT DISTINCT auth.grantee, REPLACE(auth.ALTERAUTH,' ','N') || REPLACE(auth.DELETEAUTH,' ','N') || "
    "REPLACE(auth.INDEXAUTH,' ','N') || REPLACE(auth.INSERTAUTH,' ','N') || REPLACE(auth.SELECTAUTH,' ','N') || "
    "REPLACE(auth.REFERENCESAUTH,' ','N') || REPLACE(auth.UPDATEAUTH,' ','N') FROM sysibm.systabauth auth WHERE "
    "auth.tcreator = ? AND auth.ttname = ? AND auth.grantee != ? AND auth.granteetype = ' ' ORDER BY auth.grantee";

class Db2ZosPrivilegeCopy : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("GIS", u"gis"); }
  void expect_grants(const std::vector<std::vector<const char*>>& rows) {
    scripted_db2().expect(kZosTabAuth);
    // The first two values pick the source table, the third is the grantee left out. GIS is both
    // the connected user and the source's owner here, so a source written as plain ROADS is bound
    // as GIS and ROADS too.
    scripted_db2().binds({"GIS", "ROADS", "GIS"});
    scripted_db2().column("GRANTEE", SQL_VARCHAR, 128, 0, false);
    scripted_db2().column("2", SQL_VARCHAR, 7, 0, false);
    for (const auto& r : rows) scripted_db2().row(r);
  }
};

TEST_F(Db2ZosPrivilegeCopy, EachGranteesRightsAreGrantedOnTheTarget) {
  // Letters: ALTER DELETE INDEX INSERT SELECT REFERENCES UPDATE.
  struct Case {
    const char* name;
    std::vector<std::vector<const char*>> rows;
    // Matters only to a grantee with UPDATE: YNYNNNN gains nothing although this is true, and
    // NNNYNNY already has INSERT, so only DELETE is added, after the rights read from the row.
    bool add_insert_delete;
    std::vector<const char*> grants;
  } cases[] = {
      {"an update brings insert and delete", {{"EDITOR2", "NNNNYNY"}}, true,
       {"GRANT SELECT, UPDATE, INSERT, DELETE ON GIS.A12 TO EDITOR2"}},
      {"the grant option kept apart", {{"EDITOR2", "NNNNGNY"}}, true,
       {"GRANT SELECT ON GIS.A12 TO EDITOR2 WITH GRANT OPTION", "GRANT UPDATE, INSERT, DELETE ON GIS.A12 TO EDITOR2"}},
      {"no insert or delete unless asked", {{"EDITOR2", "NNNNYNY"}}, false,
       {"GRANT SELECT, UPDATE ON GIS.A12 TO EDITOR2"}},
      {"alter and index alone", {{"EDITOR2", "YNYNNNN"}}, true, {"GRANT ALTER, INDEX ON GIS.A12 TO EDITOR2"}},
      {"an existing insert not granted twice", {{"EDITOR2", "NNNYNNY"}}, true,
       {"GRANT INSERT, UPDATE, DELETE ON GIS.A12 TO EDITOR2"}},
      {"two grantors' rows of one grantee taken together", {{"EDITOR2", "NNNNYNN"}, {"EDITOR2", "NNNNNNG"}}, false,
       {"GRANT UPDATE ON GIS.A12 TO EDITOR2 WITH GRANT OPTION", "GRANT SELECT ON GIS.A12 TO EDITOR2"}},
      {"PUBLIC and a name that needs quotes", {{"PUBLIC", "NNNNYNN"}, {"mapper", "NNNNYNN"}}, false,
       {"GRANT SELECT ON GIS.A12 TO PUBLIC", "GRANT SELECT ON GIS.A12 TO \"mapper\""}},
      {"no grants to others", {}, true, {}},
  };
  // WITH GRANT OPTION covers a whole statement, so one grantee may need two, the grantable rights
  // first. NNNNGNY has G for SELECT and Y for UPDATE: SELECT goes out with the option, then UPDATE
  // without it, and INSERT and DELETE join the UPDATE that brought them. Rows of one grantee are
  // merged before this split.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_grants(c.rows);
    // With no grants listed, only the catalogue query is queued and the copy still returns 0.
    for (const char* g : c.grants) scripted_db2().expect(g);
    EXPECT_EQ(vyr::db2::db_table_copy_privileges(inst_, u"ROADS", u"GIS.A12", c.add_insert_delete), 0);
  }
}

TEST_F(Db2ZosPrivilegeCopy, FailuresAreReturnedAndEarlierGrantsStay) {
  scripted_db2().expect(kZosTabAuth);
  scripted_db2().binds({"GIS", "ROADS", "GIS"});
  scripted_db2().fail("57011", -904, "DSNT408I SQLCODE = -904");
  EXPECT_EQ(vyr::db2::db_table_copy_privileges(inst_, u"GIS.ROADS", u"GIS.A12", true), QO_DB_IO_ERROR);
  // The return code is a general I/O error; DB2's own code stays readable on the instance.
  EXPECT_EQ(inst_->common.xerr.dbms_code, -904);

  // Three grantees are read but only two GRANTs queued: the -551 on EDITOR3 must end the copy
  // before EDITOR4, and no REVOKE takes back what EDITOR2 was given.
  expect_grants({{"EDITOR2", "NNNNYNN"}, {"EDITOR3", "NNNNYNN"}, {"EDITOR4", "NNNNYNN"}});
  scripted_db2().expect("GRANT SELECT ON GIS.A12 TO EDITOR2");
  scripted_db2().expect("GRANT SELECT ON GIS.A12 TO EDITOR3");
  scripted_db2().fail("42501", -551, "DSNT408I SQLCODE = -551");
  EXPECT_EQ(vyr::db2::db_table_copy_privileges(inst_, u"GIS.ROADS", u"GIS.A12", false), QO_NO_PERMISSIONS);
}

}  // namespace
