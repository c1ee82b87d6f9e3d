// Grants across a registered table's family: INSERT on a multiversioned table gives all
// four privileges on its adds and deletes tables and EXECUTE on both id procedures; a
// revoke that leaves a write privilege leaves those alone; a grantee's name and the
// privilege text cannot change the statement.
#include <string>

#include "../mss_scripted.h"
#include "catalog/mss_procedures.h"
#include "vyr/backend/registry.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::expect_version;
using msstest::Scripted;

DB_REGINFO versioned() {
  DB_REGINFO r{};
  r.registration_id = 7;
  r.object_flags = 0x8 | 0x3;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"gisdb");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return r;
}

class MssRegisteredGrants : public Scripted {};

TEST_F(MssRegisteredGrants, InsertOnAVersionedTableReachesItsFamily) {
  open_ready();
  DB_REGINFO r = versioned();
  odbc_.expect("GRANT INSERT, SELECT   ON [EDITOR1].[ROADS] TO [clerk2]");
  odbc_.expect("GRANT UPDATE, INSERT, DELETE, SELECT   ON [EDITOR1].[A7] TO [clerk2]");
  odbc_.expect("GRANT UPDATE, INSERT, DELETE, SELECT   ON [EDITOR1].[D7] TO [clerk2]");
  odbc_.expect("GRANT EXECUTE ON editor1.i7_get_ids TO [clerk2]");
  odbc_.expect("GRANT EXECUTE ON editor1.i7_return_ids TO [clerk2]");
  EXPECT_EQ(DB_registered_table_grant_access(inst_, &r, 8, 0, u"clerk2"), 0);
  // SELECT alone: the same privilege there, no procedures; a missing first procedure
  // ends an UPDATE grant with success.
  odbc_.expect("GRANT SELECT   ON [EDITOR1].[ROADS] TO [clerk2] WITH GRANT OPTION");
  odbc_.expect("GRANT SELECT   ON [EDITOR1].[A7] TO [clerk2] WITH GRANT OPTION");
  odbc_.expect("GRANT SELECT   ON [EDITOR1].[D7] TO [clerk2] WITH GRANT OPTION");
  EXPECT_EQ(DB_registered_table_grant_access(inst_, &r, 2, 1, u"clerk2"), 0);
  odbc_.expect("GRANT UPDATE, SELECT   ON [EDITOR1].[ROADS] TO [clerk2]");
  odbc_.expect("GRANT UPDATE, INSERT, DELETE, SELECT   ON [EDITOR1].[A7] TO [clerk2]");
  odbc_.expect("GRANT UPDATE, INSERT, DELETE, SELECT   ON [EDITOR1].[D7] TO [clerk2]");
  odbc_.expect("GRANT EXECUTE ON editor1.i7_get_ids TO [clerk2]");
  odbc_.fail("42S02", 15151, "Cannot find the object 'i7_get_ids', because it does not exist.");
  EXPECT_EQ(DB_registered_table_grant_access(inst_, &r, 4, 0, u"clerk2"), 0);
}

TEST_F(MssRegisteredGrants, RevokingUpdateFromAGranteeWhoKeepsInsert) {
  open_ready();
  DB_REGINFO r = versioned();
  auto held = [&] {
    odbc_.expect(
        "SELECT DISTINCT PRIVILEGE_TYPE FROM [GISDB].INFORMATION_SCHEMA.TABLE_PRIVILEGES WHERE GRANTEE = ? AND "
        "TABLE_SCHEMA = ? AND TABLE_NAME = ?");
    odbc_.binds({"CLERK2", "EDITOR1", "ROADS"});
    odbc_.column("PRIVILEGE_TYPE", SQL_WVARCHAR, 10, 0, true);
    for (const char* p : {"SELECT", "INSERT", "UPDATE"}) odbc_.row({p});
  };
  expect_version(odbc_, inst_);
  held();
  held();
  odbc_.expect("REVOKE UPDATE   ON [EDITOR1].[ROADS] FROM [clerk2]");
  EXPECT_EQ(DB_registered_table_revoke_access(inst_, &r, 4, u"clerk2"), 0);
}

// The versioned view is edited in the table's place: a grant reaches it as the table
// (SELECT with an edit), a revoke takes from it what goes from the table.
TEST_F(MssRegisteredGrants, GrantsAndRevokesReachTheVersionedView) {
  open_ready();
  DB_REGINFO r = versioned();
  vyr::core::wcopy(r.imv_view_name, DB_REGINFO_TABLE_LEN, u"ROADS_MV");
  odbc_.expect("GRANT INSERT, SELECT   ON [EDITOR1].[ROADS] TO [clerk2]");
  odbc_.expect("GRANT UPDATE, INSERT, DELETE, SELECT   ON [EDITOR1].[A7] TO [clerk2]");
  odbc_.expect("GRANT UPDATE, INSERT, DELETE, SELECT   ON [EDITOR1].[D7] TO [clerk2]");
  odbc_.expect("GRANT INSERT, SELECT   ON [EDITOR1].[ROADS_MV] TO [clerk2]");
  odbc_.expect("GRANT EXECUTE ON editor1.i7_get_ids TO [clerk2]");
  odbc_.expect("GRANT EXECUTE ON editor1.i7_return_ids TO [clerk2]");
  EXPECT_EQ(DB_registered_table_grant_access(inst_, &r, 8, 0, u"clerk2"), 0);
  auto held = [&] {
    odbc_.expect(
        "SELECT DISTINCT PRIVILEGE_TYPE FROM [GISDB].INFORMATION_SCHEMA.TABLE_PRIVILEGES WHERE GRANTEE = ? AND "
        "TABLE_SCHEMA = ? AND TABLE_NAME = ?");
    odbc_.binds({"CLERK2", "EDITOR1", "ROADS"});
    odbc_.column("PRIVILEGE_TYPE", SQL_WVARCHAR, 10, 0, true);
    for (const char* p : {"SELECT", "INSERT", "UPDATE"}) odbc_.row({p});
  };
  expect_version(odbc_, inst_);
  held();
  held();
  odbc_.expect("REVOKE UPDATE   ON [EDITOR1].[ROADS] FROM [clerk2]");
  odbc_.expect("REVOKE UPDATE   ON [EDITOR1].[ROADS_MV] FROM [clerk2]");
  EXPECT_EQ(DB_registered_table_revoke_access(inst_, &r, 4, u"clerk2"), 0);
  EXPECT_EQ(odbc_.faults(), "");
}

// A table with XML columns: UPDATE brings INSERT and DELETE on the document and index
// tables (updating a document replaces its rows); a revoke of UPDATE takes them along
// unless the grantee holds them on the table, and SELECT stays while a write stays.
TEST_F(MssRegisteredGrants, UpdateOnATableWithXmlColumnsReachesItsDocumentTables) {
  open_ready();
  DB_REGINFO r = versioned();
  r.object_flags = 0x2000 | 0x3;
  auto columns = [&] {
    odbc_.expect("SELECT column_id from gisdb.vyr.VYR_xml_columns WHERE registration_id = 7\n");
    odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
    odbc_.row({"3"});
  };
  odbc_.expect("GRANT UPDATE, SELECT   ON [EDITOR1].[ROADS] TO [clerk2]");
  columns();
  odbc_.expect("GRANT UPDATE, INSERT, DELETE, SELECT   ON [EDITOR1].[VYR_XML_DOC3] TO [clerk2]");
  odbc_.expect("GRANT UPDATE, INSERT, DELETE, SELECT   ON [EDITOR1].[VYR_XML_IDX3] TO [clerk2]");
  odbc_.expect("GRANT EXECUTE ON editor1.i7_get_ids TO [clerk2]");
  odbc_.expect("GRANT EXECUTE ON editor1.i7_return_ids TO [clerk2]");
  EXPECT_EQ(DB_registered_table_grant_access(inst_, &r, 4, 0, u"clerk2"), 0);

  // Held: SELECT, UPDATE and INSERT of its own; UPDATE goes, and DELETE with it on the
  // document tables, INSERT and SELECT stay.
  odbc_.expect(
      "SELECT DISTINCT PRIVILEGE_TYPE FROM [GISDB].INFORMATION_SCHEMA.TABLE_PRIVILEGES WHERE GRANTEE = ? AND "
      "TABLE_SCHEMA = ? AND TABLE_NAME = ?");
  odbc_.binds({"CLERK2", "EDITOR1", "ROADS"});
  odbc_.column("PRIVILEGE_TYPE", SQL_WVARCHAR, 10, 0, true);
  for (const char* p : {"SELECT", "INSERT", "UPDATE"}) odbc_.row({p});
  odbc_.expect("REVOKE UPDATE   ON [EDITOR1].[ROADS] FROM [clerk2]");
  columns();
  odbc_.expect("REVOKE UPDATE, DELETE   ON [EDITOR1].[VYR_XML_DOC3] FROM [clerk2]");
  odbc_.expect("REVOKE UPDATE, DELETE   ON [EDITOR1].[VYR_XML_IDX3] FROM [clerk2]");
  EXPECT_EQ(DB_registered_table_revoke_access(inst_, &r, 4, u"clerk2"), 0);
  EXPECT_EQ(odbc_.faults(), "");
}

// The grantee in brackets with ']' doubled, PUBLIC only in capitals; privileges outside
// the five statement words are refused before anything is sent.
TEST_F(MssRegisteredGrants, GranteesAndPrivilegeTexts) {
  open_ready();
  using vyr::sqlserver::db_grant_revoke;
  odbc_.expect("GRANT SELECT ON editor1.ROADS TO PUBLIC");
  EXPECT_EQ(db_grant_revoke(inst_, u"SELECT", u"gisdb.editor1.ROADS", u"PUBLIC", true, false), 0);
  odbc_.expect("GRANT SELECT ON editor1.ROADS TO [public]");
  EXPECT_EQ(db_grant_revoke(inst_, u"SELECT", u"gisdb.editor1.ROADS", u"public", true, false), 0);
  odbc_.expect("REVOKE SELECT, DELETE ON editor1.ROADS FROM [x]]; DROP TABLE t --]");
  EXPECT_EQ(db_grant_revoke(inst_, u"SELECT, DELETE", u"gisdb.editor1.ROADS", u"x]; DROP TABLE t --", false, true), 0)
      << "a revoke never takes the grant option";
  for (const char16_t* bad : {u"SELECT ON x TO y; --", u"ALL", u"", u"SELECT,,DELETE"})
    EXPECT_EQ(db_grant_revoke(inst_, bad, u"gisdb.editor1.ROADS", u"clerk2", true, false), QO_INVALID_PARAM_VALUE);
  // 4611: the revoke again with CASCADE; 4604 for another grantee: -9.
  odbc_.expect("REVOKE SELECT ON editor1.ROADS FROM [clerk2]");
  odbc_.fail("42000", 4611, "To revoke or deny grantable privileges, specify the CASCADE option.");
  odbc_.expect("REVOKE SELECT ON editor1.ROADS FROM [clerk2] CASCADE");
  EXPECT_EQ(db_grant_revoke(inst_, u"SELECT", u"gisdb.editor1.ROADS", u"clerk2", false, false), 0);
  odbc_.expect("GRANT SELECT ON editor1.ROADS TO [nobody]");
  odbc_.fail("42000", 4604, "There is no such user or group 'nobody'.");
  EXPECT_EQ(db_grant_revoke(inst_, u"SELECT", u"gisdb.editor1.ROADS", u"nobody", true, false), QO_INVALID_USER);
}

}  // namespace
