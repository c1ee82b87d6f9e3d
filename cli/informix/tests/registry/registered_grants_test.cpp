// Privileges on a multiversioned registered table over the scripted driver: every object
// named in the registration's database; SELECT alone reaches the adds and deletes tables
// and not the id table; a write gives all four there and on the id table (one that is
// not there is no failure), the multiversioned view the table's; a revoke that leaves the
// grantee no write takes the side tables' writes and the id table, one that leaves a
// write spares them; names that are no identifiers never reach a statement.
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

// What a grantee holds on a table, directly, through PUBLIC or a role, or as a DBA.
constexpr const char* kHeldSql =
    " SELECT tabauth  FROM informix.systabauth au ,       informix.systables tab  WHERE au.tabid = tab.tabid  AND ( "
    "au.grantee = ?    OR au.grantee = 'public'    OR au.grantee IN (      SELECT sr.rolename      FROM "
    "informix.sysroleauth sr      WHERE sr.grantee = ? ) )  AND tab.owner = ?  AND tab.tabname = ?  UNION  SELECT "
    "'SU-ID----'  FROM informix.sysusers su  WHERE su.usertype = 'D'  AND ( su.username = ?    OR su.username = "
    "'public'    OR su.username IN (      SELECT sr.rolename      FROM   informix.sysroleauth sr      WHERE  "
    "sr.grantee = ? ) ) ";

class InformixRegisteredGrants : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    reg_.registration_id = 12;
    vyr::core::wcopy(reg_.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"editor1");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
    reg_.object_flags = DB_REG_MULTIVERSION | 0x1 | 0x2;
  }
  // What editor2 holds on editor1's parcels, as the catalogue answers it.
  void held(const char* tabauth) {
    expect(kHeldSql);
    odbc_.binds({"editor2", "editor2", "editor1", "parcels", "editor2", "editor2"});
    odbc_.column("tabauth", SQL_WVARCHAR, 10, 0, false);
    odbc_.row({tabauth});
  }
  DB_REGINFO reg_{};
};

TEST_F(InformixRegisteredGrants, AGrantReachesTheSideTablesAndAWriteTheIdTable) {
  struct Case {
    const char* what;
    int32_t mask;
    int32_t with_grant_option;
    const char* view;  // the multiversioned view's name, "" for none
    std::vector<std::string> statements;
  } cases[] = {
      {"SELECT: the table and both side tables alone", 2, 0, "",
       {"GRANT SELECT   ON VYRSCRIPT:editor1.parcels TO editor2", "GRANT SELECT   ON VYRSCRIPT:editor1.a12 TO editor2",
        "GRANT SELECT   ON VYRSCRIPT:editor1.d12 TO editor2"}},
      {"UPDATE: SELECT with it on the table, all four beside it, the view, the id table", 4, 0, "parcels_mv",
       {"GRANT UPDATE, SELECT   ON VYRSCRIPT:editor1.parcels TO editor2",
        "GRANT UPDATE, INSERT, DELETE, SELECT   ON VYRSCRIPT:editor1.a12 TO editor2",
        "GRANT UPDATE, INSERT, DELETE, SELECT   ON VYRSCRIPT:editor1.d12 TO editor2",
        "GRANT UPDATE, SELECT   ON VYRSCRIPT:editor1.parcels_mv TO editor2",
        "GRANT UPDATE, INSERT, DELETE, SELECT   ON VYRSCRIPT:editor1.i12 TO editor2"}},
      {"DELETE with grant option: no id table", 16, 1, "",
       {"GRANT DELETE, SELECT   ON VYRSCRIPT:editor1.parcels TO editor2 WITH GRANT OPTION",
        "GRANT UPDATE, INSERT, DELETE, SELECT   ON VYRSCRIPT:editor1.a12 TO editor2 WITH GRANT OPTION",
        "GRANT UPDATE, INSERT, DELETE, SELECT   ON VYRSCRIPT:editor1.d12 TO editor2 WITH GRANT OPTION"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vyr::core::wcopy(reg_.imv_view_name, DB_REGINFO_TABLE_LEN, vyr::core::widen(c.view));
    for (const std::string& sql : c.statements) expect(sql.c_str());
    EXPECT_EQ(DB_registered_table_grant_access(inst_, &reg_, c.mask, c.with_grant_option, u"editor2"), 0);
    EXPECT_EQ(odbc_.faults(), "");
    odbc_.reset();
  }
}

TEST_F(InformixRegisteredGrants, AMissingIdTableIsNoFailureAndARefusalStopsTheGrant) {
  expect("GRANT INSERT, SELECT   ON VYRSCRIPT:editor1.parcels TO editor2");
  expect("GRANT UPDATE, INSERT, DELETE, SELECT   ON VYRSCRIPT:editor1.a12 TO editor2");
  expect("GRANT UPDATE, INSERT, DELETE, SELECT   ON VYRSCRIPT:editor1.d12 TO editor2");
  expect("GRANT UPDATE, INSERT, DELETE, SELECT   ON VYRSCRIPT:editor1.i12 TO editor2");
  odbc_.fail("42S02", -206, "The specified table (i12) is not in the database.");
  EXPECT_EQ(DB_registered_table_grant_access(inst_, &reg_, 8, 0, u"editor2"), 0);

  // The adds table refused: the deletes table is never granted.
  expect("GRANT SELECT   ON VYRSCRIPT:editor1.parcels TO editor2");
  expect("GRANT SELECT   ON VYRSCRIPT:editor1.a12 TO editor2");
  odbc_.fail("42000", -273, "No permission.");
  EXPECT_EQ(DB_registered_table_grant_access(inst_, &reg_, 2, 0, u"editor2"), QO_GRANT_REFUSED);
  EXPECT_EQ(odbc_.faults(), "");
}

TEST_F(InformixRegisteredGrants, ARevokeSparesTheSideTablesOfAWriterAndTakesThemFromTheLast) {
  vyr::core::wcopy(reg_.imv_view_name, DB_REGINFO_TABLE_LEN, u"parcels_mv");
  // INSERT taken from a grantee who keeps UPDATE: the side tables and the id table stay.
  held("su-i-----");
  held("su-i-----");
  expect("REVOKE INSERT   ON VYRSCRIPT:editor1.parcels FROM editor2");
  expect("REVOKE INSERT   ON VYRSCRIPT:editor1.parcels_mv FROM editor2");
  EXPECT_EQ(DB_registered_table_revoke_access(inst_, &reg_, 8, u"editor2"), 0);
  EXPECT_EQ(odbc_.faults(), "");
  odbc_.reset();

  // UPDATE taken from a grantee who kept no other write: the side tables lose their
  // writes, the view its UPDATE, and the id table goes (one the grantee never had is no
  // failure).
  held("su-------");
  held("su-------");
  expect("REVOKE UPDATE   ON VYRSCRIPT:editor1.parcels FROM editor2");
  expect("REVOKE UPDATE, INSERT, DELETE   ON VYRSCRIPT:editor1.a12 FROM editor2");
  expect("REVOKE UPDATE, INSERT, DELETE   ON VYRSCRIPT:editor1.d12 FROM editor2");
  expect("REVOKE UPDATE   ON VYRSCRIPT:editor1.parcels_mv FROM editor2");
  expect("REVOKE SELECT, UPDATE, INSERT, DELETE   ON VYRSCRIPT:editor1.i12 FROM editor2");
  odbc_.fail("42000", -273, "No permission.");
  EXPECT_EQ(DB_registered_table_revoke_access(inst_, &reg_, 4, u"editor2"), 0);
  EXPECT_EQ(odbc_.faults(), "");
}

// A table with XML columns: each column's document and index tables follow the table,
// UPDATE bringing INSERT and DELETE there (updating a document replaces its rows); a
// column without an index table is no failure; a table of another database is refused
// before any statement.
TEST_F(InformixRegisteredGrants, AnXmlTablesGrantReachesItsColumnsTables) {
  reg_.object_flags = 0x1 | 0x2 | DB_REG_XML;
  expect("GRANT UPDATE, SELECT   ON VYRSCRIPT:editor1.parcels TO editor2");
  expect("SELECT column_id FROM VYRSCRIPT:vyr.vyr_xml_columns WHERE registration_id = ?");
  odbc_.binds({"12"});
  odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc_.row({"3"});
  odbc_.row({"4"});
  for (const char* n : {"3", "4"}) {
    expect(("GRANT UPDATE, INSERT, DELETE, SELECT   ON VYRSCRIPT:editor1.vyr_xml_doc" + std::string(n) + " TO editor2")
               .c_str());
    expect(("GRANT UPDATE, INSERT, DELETE, SELECT   ON VYRSCRIPT:editor1.vyr_xml_idx" + std::string(n) + " TO editor2")
               .c_str());
    if (std::string(n) == "4") odbc_.fail("42S02", -206, "The specified table (vyr_xml_idx4) is not in the database.");
  }
  expect("GRANT UPDATE, INSERT, DELETE, SELECT   ON VYRSCRIPT:editor1.i12 TO editor2");
  EXPECT_EQ(DB_registered_table_grant_access(inst_, &reg_, 4, 0, u"editor2"), 0);
  EXPECT_EQ(odbc_.faults(), "");
  odbc_.reset();

  vyr::core::wcopy(reg_.database_name, DB_REGINFO_NAME_LEN, u"otherdb");
  EXPECT_EQ(DB_registered_table_grant_access(inst_, &reg_, 4, 0, u"editor2"), QO_INVALID_DATABASE);
  EXPECT_EQ(odbc_.statements(), "");
}

TEST_F(InformixRegisteredGrants, NamesThatAreNoIdentifiersNeverReachAStatement) {
  DB_REGINFO bad = reg_;
  vyr::core::wcopy(bad.table_name, DB_REGINFO_TABLE_LEN, u"parcels TO public; --");
  EXPECT_EQ(DB_registered_table_grant_access(inst_, &bad, 2, 0, u"editor2"), QO_INVALID_NAME);
  EXPECT_EQ(DB_registered_table_revoke_access(inst_, &bad, 2, u"editor2"), QO_INVALID_NAME);
  bad = reg_;
  vyr::core::wcopy(bad.owner, DB_REGINFO_NAME_LEN, u"editor1.x");
  EXPECT_EQ(DB_registered_table_grant_access(inst_, &bad, 2, 0, u"editor2"), QO_INVALID_NAME);
  EXPECT_EQ(DB_registered_table_grant_access(inst_, &reg_, 2, 0, u"editor2, editor3"), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_registered_table_grant_access(inst_, &reg_, 2, 0, nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(odbc_.statements(), "");
}

}  // namespace
