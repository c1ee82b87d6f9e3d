// XML document clean-up and the privileges of the XML tables over the scripted driver:
// the multiple-use test, a delete of collected ids with more markers than ids, orphans
// of a plain and a versioned table, grants that follow the table's (a column without
// index-values table) and revokes (SELECT kept, nothing left).
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "xml_test_rows.h"
#include "vyr/core/wstring.h"
#include "xml/mss_xml_cleanup.h"

namespace {

using msstest::Scripted;
namespace mss = vyr::sqlserver;

using MssXmlCleanup = Scripted;

TEST_F(MssXmlCleanup, MultipleUseAndCollectedIds) {
  open_ready();
  const int primary = odbc_.last_connection();
  const char* test =
      "SELECT OBJECTID,0 as VYR_STATE_ID FROM [gisdb].[gis].[parcels] WHERE deed = ? UNION ALL        SELECT "
      "OBJECTID,VYR_STATE_ID FROM [gisdb].[gis].[a12] WHERE deed = ?";
  odbc_.expect(test);
  odbc_.binds({"41", "41"});
  odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  odbc_.column("VYR_STATE_ID", SQL_INTEGER, 10, 0, false);
  odbc_.row({"1", "0"});
  odbc_.row({"1", "7"});
  vyr::odbc::CliCursor statement;
  bool multiply = false;
  ASSERT_EQ(mss::db_is_xml_multiply_used(inst_, nullptr, u"[gisdb].[gis].[parcels]", u"[gisdb].[gis].[a12]",
                                         u"OBJECTID", u"deed", 41, true, statement, &multiply),
            0);
  EXPECT_TRUE(multiply) << "the base row and an adds row";
  odbc_.expect(test);
  odbc_.binds({"41", "41"});
  odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  odbc_.column("VYR_STATE_ID", SQL_INTEGER, 10, 0, false);
  odbc_.row({"1", "0"});
  ASSERT_EQ(mss::db_is_xml_multiply_used(inst_, nullptr, u"[gisdb].[gis].[parcels]", u"[gisdb].[gis].[a12]",
                                         u"OBJECTID", u"deed", 41, true, statement, &multiply),
            0);
  EXPECT_FALSE(multiply) << "one row only";

  // Five markers, two ids: three NULLs; in the primary connection's unit of work, where
  // the rows that referred to the documents went.
  odbc_.expect("DELETE FROM [gisdb].[gis].[vyr_xml_doc3] WHERE vyr_xml_id IN (?,?,?,?,?)");
  odbc_.binds({"41", "42", "<null>", "<null>", "<null>"});
  odbc_.on_connection(primary);
  vyr::odbc::CliCursor del;
  bool prepared = false;
  ASSERT_EQ(mss::db_xml_delete_docs_by_ids(inst_, u"[gisdb].[gis].[vyr_xml_doc3]", 5, {41, 42}, del, &prepared), 0);
  EXPECT_TRUE(prepared);
  const std::vector<std::string> bound = msstest::bound_values(odbc_);
  ASSERT_FALSE(bound.empty());
  EXPECT_EQ(bound.back(), "1=41;2=42;3=<null>;4=<null>;5=<null>;");
}

TEST_F(MssXmlCleanup, OrphansOfAPlainAndAVersionedTable) {
  open_ready();
  DB_REGINFO reg = msstest::xml_test_registration();
  for (bool versioned : {false, true}) {
    odbc_.expect("SELECT column_id, column_name FROM gisdb.vyr.VYR_xml_columns WHERE registration_id = 12");
    odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("column_name", SQL_WVARCHAR, 32, 0, false);
    odbc_.row({"3", "deed"});
    std::string sql =
        "DELETE FROM [gisdb].[gis].[vyr_xml_doc3]  WHERE NOT EXISTS (SELECT [deed] FROM [gisdb].[gis].[parcels] WHERE "
        "[gisdb].[gis].[parcels].[deed] = [gisdb].[gis].[vyr_xml_doc3].vyr_xml_id)";
    if (versioned)
      sql += " AND  NOT EXISTS (SELECT [deed] FROM [gisdb].[gis].[a12] WHERE [gisdb].[gis].[a12].[deed] = "
             "[gisdb].[gis].[vyr_xml_doc3].vyr_xml_id)";
    odbc_.expect(sql.c_str());
    EXPECT_EQ(mss::db_xml_delete_orphan_docs(inst_, reg, versioned), 0) << versioned;
  }
  // A table without XML columns deletes nothing.
  odbc_.expect("SELECT column_id, column_name FROM gisdb.vyr.VYR_xml_columns WHERE registration_id = 12");
  odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("column_name", SQL_WVARCHAR, 32, 0, false);
  EXPECT_EQ(mss::db_xml_delete_orphan_docs(inst_, reg, true), 0);
}

void xu_expect_columns(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.expect("SELECT column_id from gisdb.vyr.VYR_xml_columns WHERE registration_id = 12\n");
  odbc.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc.row({"3"});
}

TEST_F(MssXmlCleanup, GrantsFollowTheTable) {
  open_ready();
  DB_REGINFO reg = msstest::xml_test_registration();
  // UPDATE: SELECT and UPDATE on the table, with INSERT and DELETE on the XML tables; the
  // column has no index-values table.
  odbc_.expect("GRANT UPDATE, SELECT   ON [GIS].[PARCELS] TO [bob]");
  xu_expect_columns(odbc_);
  odbc_.expect("GRANT UPDATE, INSERT, DELETE, SELECT   ON [GIS].[VYR_XML_DOC3] TO [bob]");
  odbc_.expect("GRANT UPDATE, INSERT, DELETE, SELECT   ON [GIS].[VYR_XML_IDX3] TO [bob]");
  odbc_.fail("42S02", 4701, "Cannot find the object \"vyr_xml_idx3\"");
  EXPECT_EQ(mss::db_xml_grant_access(inst_, reg, 4, false, u"bob"), 0);
  // Another database: nothing is granted.
  DB_REGINFO other = reg;
  vyr::core::wcopy(other.database_name, DB_REGINFO_NAME_LEN, u"otherdb");
  EXPECT_EQ(mss::db_xml_grant_access(inst_, other, 2, false, u"bob"), QO_INVALID_DATABASE);
}

TEST_F(MssXmlCleanup, RevokesKeepWhatTheGranteeKeeps) {
  open_ready();
  DB_REGINFO reg = msstest::xml_test_registration();
  // SELECT from a grantee who keeps UPDATE: nothing left to revoke.
  EXPECT_EQ(mss::db_xml_revoke_access(inst_, reg, 2, u"bob", 2 | 4), QO_NOTHING_TO_REVOKE);
  EXPECT_EQ(mss::db_xml_revoke_access(inst_, reg, 0, u"bob", 30), 0);
  // UPDATE from one who holds INSERT for itself: INSERT stays on the XML tables.
  odbc_.expect("REVOKE UPDATE   ON [GIS].[PARCELS] FROM [bob]");
  xu_expect_columns(odbc_);
  odbc_.expect("REVOKE UPDATE, DELETE   ON [GIS].[VYR_XML_DOC3] FROM [bob]");
  odbc_.expect("REVOKE UPDATE, DELETE   ON [GIS].[VYR_XML_IDX3] FROM [bob]");
  EXPECT_EQ(mss::db_xml_revoke_access(inst_, reg, 4, u"bob", 2 | 4 | 8), 0);
}

}  // namespace
