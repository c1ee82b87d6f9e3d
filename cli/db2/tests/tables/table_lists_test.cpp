// DB2's table lists: the content listing's filter matrix as one table over every flag
// combination, its rows (internal side-table names left out, one entry per spatial
// column), the tables a user may use (another user's asked for by a DBADM only), every
// grantee's privileges merged per grantee, and a spatial column's extent.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "statement/db2_grantees.h"
#include "tables/db2_table_list_text.h"
#include "tables/db2_table_lists.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// The start shared by the content listings. The first half of the UNION takes tables the user
// defined, or every table if a DBADM row is found; the second takes those with SELECT granted
// directly, through a group, PUBLIC or a role. The outer join keeps tables without a spatial
// column, with null column fields, and repeats a table for each spatial column. For two grantee
// names there are six markers: the definer, two names, two names again, and the user for the role
// subquery.
constexpr const char* kTlBase =
    " SELECT tab_owner , tab_name , col_name , col_type  FROM ( SELECT RTRIM(st.TABSCHEMA) , st.TABNAME           "
    "FROM SYSCAT.TABLES st           WHERE ( st.DEFINER = ? OR EXISTS                 ( SELECT GRANTEE                "
    "   FROM SYSCAT.DBAUTH                   WHERE DBADMAUTH = 'Y'                   AND GRANTEE IN ( 'PUBLIC' , "
    "?,? ) ) )           UNION           SELECT RTRIM(st.TABSCHEMA) , st.TABNAME           FROM "
    "SYSCAT.TABLES st , SYSCAT.TABAUTH sa           WHERE st.TABSCHEMA = sa.TABSCHEMA           AND st.TABNAME = "
    "sa.TABNAME           AND sa.SELECTAUTH IN ('Y' , 'G')           AND ( sa.GRANTEE IN ( 'PUBLIC' , "
    "?,? )             OR sa.GRANTEE IN (               SELECT sr.ROLENAME               FROM "
    "SYSCAT.ROLEAUTH sr               WHERE sr.GRANTEE = ? ) ) )           AS vt1 ( tab_owner , tab_name )         "
    "LEFT OUTER JOIN         ( SELECT RTRIM(sc.TABSCHEMA) , sc.TABNAME , sc.COLNAME, sc.TYPENAME           FROM "
    "SYSCAT.COLUMNS sc           WHERE sc.TYPENAME LIKE 'ST\\_%' ESCAPE '\\' )           AS vt2 ( vt2_tab_owner , vt2_tab_name , "
    "col_name , col_type )         ON ( tab_owner = vt2_tab_owner AND tab_name = vt2_tab_name )  WHERE NOT ( "
    "tab_owner IN (    'DB2GSE',    'SYSCAT',    'SYSIBM',    'SYSIBMADM',    'SYSIBMTS',    'SYSPUBLIC',    "
    "'SYSSTAT',    'SYSTOOLS',    'ST_INFORMTN_SCHEMA' ) )";
// Added when the system tables exist. The listed names are excluded under the owner VYR alone,
// while the name patterns after them apply to any owner. The underscores are escaped so that they
// match themselves and not any character.
constexpr const char* kTlEngineTables =
    " AND NOT ( tab_owner = 'VYR' AND tab_name  IN (    'COLUMN_REGISTRY',    'CURRENT_STATE_LINEAGE',    'DBTUNE',  "
    "  'GCDRULES',    'LAYERS',    'LAYER_LOCKS',    'LINEAGES_MODIFIED',    'LOCATORS',    'METADATA',    "
    "'MVTABLES_MODIFIED',    'OBJECT_LOCKS',    'PROCESS_INFORMATION',    'RASTER_COLUMNS',    'SERVER_CONFIG',    "
    "'STATES',    'STATE_LINEAGES',    'STATE_LOCKS',    'TABLES_MODIFIED',    'TABLE_LOCKS',    'TABLE_REGISTRY',    "
    "'VERSION',    'VERSIONS',    'SPATIAL_REFERENCE_AUX' ) )  AND NOT ( tab_name LIKE 'VYR\\_%' ESCAPE '\\' )  AND NOT ( tab_name "
    "LIKE 'KWX\\_%' ESCAPE '\\' )  AND NOT ( tab_name LIKE 'VYR\\_LOGFILE%' ESCAPE '\\' )  AND NOT ( tab_name LIKE 'VYR\\_LOGDATA%' ESCAPE '\\' )  AND NOT ( "
    "tab_name LIKE 'KEYSET\\_%' ESCAPE '\\' ) ";

// The filter's terms by the names the matrix gives them.
const std::pair<const char*, const char*> kTlTerms[] = {
    {" (tab_owner,tab_name) IN (    SELECT owner,table_name    FROM vyr.table_registry    WHERE "
     "SYSIBM.BITAND(object_flags, 1048576) = 0 ) ",
     "REG"},
    {" (tab_owner,tab_name) NOT IN (    SELECT owner,table_name    FROM vyr.table_registry ) ", "UNREG"},
    {" (tab_owner,tab_name) NOT IN (    SELECT owner,imv_view_name    FROM vyr.table_registry    WHERE imv_view_name "
     "IS NOT NULL ) ",
     "NOIMV"},
    {" (tab_owner,tab_name) NOT IN (    SELECT owner,table_name    FROM vyr.table_registry    WHERE "
     "SYSIBM.BITAND(object_flags, 8) != 0    AND SYSIBM.BITAND(object_flags, 65536) = 0 ) ",
     "NOMV"},
    {" (tab_owner,tab_name) NOT IN (    SELECT owner,table_name    FROM vyr.table_registry    WHERE "
     "SYSIBM.BITAND(object_flags, 1048576) != 0 ) ",
     "NOHIST"},
    {" col_name IS NOT NULL ", "S"},
    {" col_name IS NULL ", "N"},
};

// Replaces each known filter term by its short name, so the matrix stays readable and a mismatch
// prints briefly. The search starts over after each replacement and ends because no short name
// contains the SQL it replaces.
std::string symbolic(std::string text) {
  for (const auto& [sql, name] : kTlTerms)
    for (size_t at; (at = text.find(sql)) != std::string::npos;) text.replace(at, std::string(sql).size(), name);
  return text;
}

// With system tables, DB_LIST_ALL outweighs the other flags. Without it, REGISTERED contributes
// registered tables that have no spatial column, and NONSPATIAL and SPATIAL pick among the
// unregistered ones. NOIMV appears in the cases that admit unregistered tables. Without system
// tables there is no registry to query, so just NONSPATIAL or SPATIAL by itself adds a condition;
// both together cancel out to no filter.
TEST(Db2TableListFilters, EachFlagCombinationAppendsItsFilter) {
  constexpr int R = DB_LIST_REGISTERED, X = DB_LIST_NONSPATIAL, Y = DB_LIST_SPATIAL, F = DB_LIST_ALL;
  struct Case {
    bool sys;
    int flags;
    const char* filter;
  };
  const Case cases[] = {
      {true, F, " AND NOMV AND NOHIST "},
      {false, F, ""},
      {true, F | R | X, " AND NOMV AND NOHIST "},
      {true, R | X | Y, " AND ( ( REG AND N ) OR UNREG )  AND NOIMV "},
      {true, R | X, " AND ( REG OR UNREG ) AND N  AND NOIMV "},
      {true, R | Y, " AND ( ( REG AND N ) OR ( UNREG AND S ) )  AND NOIMV "},
      {true, R, " AND REG AND N "},
      {true, X | Y, " AND UNREG  AND NOIMV "},
      {true, X, " AND UNREG AND N  AND NOIMV "},
      {true, Y, " AND UNREG AND S  AND NOIMV "},
      {true, 0, ""},
      {false, X | Y, ""},
      {false, X, " AND N "},
      {false, Y, " AND S "},
      {false, R, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sys) + " " + std::to_string(c.flags));
    std::string expected = std::string(kTlBase) + (c.sys ? kTlEngineTables : "") + symbolic(c.filter);
    // The ordering depends on the SPATIAL flag alone, with or without system tables, and comes
    // after the filter.
    if (c.flags & Y) expected += " ORDER BY 1,2,3 ";
    // The 2 is the number of grantee names and sets how many markers the IN lists get. Both sides
    // go through symbolic(), so they are compared in the same shortened form.
    EXPECT_EQ(symbolic(vyr::core::narrow(vyr::db2::db_table_list_tables_sql(c.sys, c.flags, 2))),
              symbolic(expected));
  }
}

int tl_groups(const std::string&, std::vector<std::string>* groups) {
  *groups = {"gis"};
  return 0;
}

// Installs the fixed group lookup for the test and puts the previous one back afterwards. With it
// a user's grantee names are GIS and the user itself, in that order.
class Db2TableLists : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    before_ = vyr::db2::db_group_lookup_set(tl_groups);
  }
  void TearDown() override {
    vyr::db2::db_group_lookup_set(before_);
    Db2OpenTest::TearDown();
  }
  // Scripts one DBADM check. The list is written into the text as quoted literals, the user is
  // bound for the role subquery, and a count of "0" means no DBADM.
  void expect_dba(const char* list, const char* user, const char* count) {
    scripted_db2().expect(
        (" SELECT COUNT ( * )  FROM SYSCAT.DBAUTH  WHERE DBADMAUTH = 'Y'  AND (GRANTEE IN ( 'PUBLIC' , " +
         std::string(list) + " ) OR   GRANTEE IN   (SELECT rl.rolename   FROM SYSCAT.ROLEAUTH rl   WHERE rl.GRANTEE = ?) )")
            .c_str());
    scripted_db2().binds({user});
    scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({count});
  }
  // The name array and each name in it are separate allocations owned by the caller, so the names
  // go first.
  static void free_names(int32_t n, VYRWCHAR** names) {
    for (int32_t i = 0; i < n; ++i) std::free(names[i]);
    std::free(names);
  }
  vyr::db2::Db2GroupLookup before_ = nullptr;
};

TEST_F(Db2TableLists, TheContentListSkipsSideTablesAndListsATableOncePerSpatialColumn) {
  int32_t count = -1;
  VYRWCHAR** names = nullptr;
  VYRWCHAR** columns = nullptr;
  int32_t* kinds = nullptr;
  // Without system tables and with no flags the call succeeds with nothing to list. The count
  // starts at -1, so the 0 checked below must have been written by the call.
  inst_->has_system_tables = 0;
  EXPECT_EQ(DB_table_list_tables(inst_, 0, &count, &names, &columns, &kinds), 0) << "no statement";
  EXPECT_EQ(count, 0);
  inst_->has_system_tables = 1;

  const std::string sql = vyr::core::narrow(vyr::db2::db_table_list_tables_sql(true, DB_LIST_SPATIAL, 2));
  scripted_db2().expect(sql.c_str());
  // The six markers in order: the definer, the DBADM names, the grant names, and the user whose
  // roles are read.
  scripted_db2().binds({"EDITOR1", "GIS", "EDITOR1", "GIS", "EDITOR1", "EDITOR1"});
  scripted_db2().column("TAB_OWNER", SQL_VARCHAR, 32, 0, false);
  scripted_db2().column("TAB_NAME", SQL_VARCHAR, 160, 0, false);
  scripted_db2().column("COL_NAME", SQL_VARCHAR, 128, 0, true);
  scripted_db2().column("COL_TYPE", SQL_VARCHAR, 32, 0, true);
  // Side tables are recognised by their name after the fetch: one of these letters, in either
  // case, followed by nothing but digits. The bare A shows that no digit is needed. A1B in the
  // next row has a letter after the digit, so it is kept.
  for (const char* side : {"A12", "d7", "I3", "L45", "A"}) scripted_db2().row({"GIS", side, nullptr, nullptr});
  scripted_db2().row({"GIS", "A1B", nullptr, nullptr});
  scripted_db2().row({"GIS", "ROADS", "SHAPE", "ST_MULTILINESTRING"});
  scripted_db2().row({"GIS", "ROADS", "CENTRE", "ST_POINT"});
  ASSERT_EQ(DB_table_list_tables(inst_, DB_LIST_SPATIAL, &count, &names, &columns, &kinds), 0);
  // Eight rows come back and five are skipped. The three left are A1B and ROADS twice, once for
  // SHAPE and once for CENTRE, in the order of the rows.
  ASSERT_EQ(count, 3);
  EXPECT_EQ(vyr::core::narrow(names[0]), "GISDB.GIS.A1B");
  // A table without a spatial column has a null column name and the kind -1, so a caller must test
  // for null before reading the name. The free loop below may pass that null on, since free
  // accepts it.
  EXPECT_EQ(columns[0], nullptr);
  EXPECT_EQ(kinds[0], -1);
  EXPECT_EQ(vyr::core::narrow(names[2]), "GISDB.GIS.ROADS");
  EXPECT_EQ(vyr::core::narrow(columns[1]), "SHAPE");
  EXPECT_EQ(vyr::core::narrow(columns[2]), "CENTRE");
  // ST_MULTILINESTRING maps to kind 5.
  EXPECT_EQ(kinds[1], 5);
  for (int32_t i = 0; i < count; ++i) std::free(columns[i]);
  std::free(columns);
  std::free(kinds);
  free_names(count, names);
}

// EDITOR1 asks for the tables of EDITOR2, so the right checked is that of the connected user. The
// count of 0 ends the call before a listing is sent, and the output count is set to 0 along with
// the error.
TEST_F(Db2TableLists, AnotherUsersTablesAreListedForADbadmOnly) {
  expect_dba("'GIS','EDITOR1'", "EDITOR1", "0");
  int32_t count = -1;
  VYRWCHAR** names = nullptr;
  EXPECT_EQ(DB_table_list(inst_, 4, const_cast<VYRWCHAR*>(u"editor2"), &count, &names), QO_NO_PERMISSIONS);
  EXPECT_EQ(count, 0);
}

TEST_F(Db2TableLists, ADbadmAskingForUpdatesListsWhatItMayRead) {
  // This single check covers EDITOR1, who asks; no such check is scripted for EDITOR2, whose
  // tables are listed.
  expect_dba("'GIS','EDITOR1'", "EDITOR1", "1");
  // A DBADM's UPDATE asks for SELECT alone: the tables it defined and those granted it.
  scripted_db2().expect(
      "SELECT RTRIM(tbls.TABSCHEMA), tbls.TABNAME FROM SYSCAT.TABLES tbls WHERE tbls.DEFINER != 'SYSIBM' AND    tbls."
      "DEFINER != 'SYSIBMADM' AND    tbls.DEFINER != 'SYSIBMTS' AND    tbls.DEFINER !='SYSCAT' AND    tbls.DEFINER !="
      "'SYSCATV82' AND    tbls.DEFINER !='DB2EXT' AND    tbls.DEFINER != 'SYSSTAT' AND    tbls.DEFINER = ? AND    tbl"
      "s.TABSCHEMA != 'DB2EXT' AND    tbls.TABSCHEMA != 'ST_INFORMTN_SCHEMA' AND    tbls.TABSCHEMA != 'SYSTOOLS' AND "
      "   tbls.TABNAME NOT LIKE 'KEYSET\\_%' ESCAPE '\\' AND    tbls.TABNAME NOT LIKE 'VYR\\_%' ESCAPE '\\' AND    tbls.TABNAME NOT LIKE '%\\_EVW' ESCAPE '\\' "
      "UNION SELECT RTRIM(tbls.TABSCHEMA), tbls.TABNAME FROM SYSCAT.TABLES tbls, SYSCAT.TABAUTH auth WHERE tbls.TABNA"
      "ME = auth.TABNAME AND  tbls.TABNAME NOT LIKE 'KEYSET\\_%' ESCAPE '\\' AND  tbls.TABNAME NOT LIKE 'VYR\\_%' ESCAPE '\\' AND  tbls.TABNAME N"
      "OT LIKE '%\\_EVW' ESCAPE '\\' AND  auth.TABSCHEMA != 'SYSIBM' AND  auth.TABSCHEMA != 'SYSIBMADM' AND  auth.TABSCHEMA != 'SYS"
      "IBMTS' AND  auth.TABSCHEMA != 'SYSCAT' AND  auth.TABSCHEMA != 'SYSCATV82' AND  auth.TABSCHEMA != 'DB2EXT' AND "
      " auth.TABSCHEMA != 'SYSSTAT' AND  auth.TABSCHEMA != 'SYSTOOLS' AND  tbls.TABSCHEMA = auth.TABSCHEMA   AND (aut"
      "h.GRANTEE IN (?,?,'PUBLIC') OR        auth.GRANTEE IN        (SELECT rl.rolename        FROM SYSCA"
      "T.ROLEAUTH rl        WHERE rl.GRANTEE = ?) )  AND (SELECTAUTH = 'Y' OR SELECTAUTH = 'G')  EXCEPT SELECT RTRIM("
      "tbls.TABSCHEMA), tbls.TABNAME FROM SYSCAT.TABLES tbls,    (VALUES ('COLUMN_REGISTRY'), ('CURRENT_STATE_LINEAGE"
      "'), ('DBTUNE'), ('GCDRULES'), ('LAYERS'), ('LAYER_LOCKS'), ('LINEAGES_MODIFIED'), ('LOCATORS'), ('METADATA'), "
      "('MVTABLES_MODIFIED'), ('OBJECT_LOCKS'), ('PROCESS_INFORMATION'), ('RASTER_COLUMNS'), ('SERVER_CONFIG'), ('STA"
      "TES'), ('STATE_LINEAGES'), ('STATE_LOCKS'), ('TABLES_MODIFIED'), ('TABLE_LOCKS'), ('TABLE_REGISTRY'), ('VERSIO"
      "N'), ('VERSIONS'), ('SPATIAL_REFERENCE_AUX')    ) AS l (TABNAME) WHERE tbls.DEFINER = 'VYR'   AND tbls.TABNAME"
      " = l.TABNAME ");
  // The names bound are those of the user asked about, not of the one connected: EDITOR2 as
  // definer, GIS and EDITOR2 as grantees, EDITOR2 again for the roles.
  scripted_db2().binds({"EDITOR2", "GIS", "EDITOR2", "EDITOR2"});
  scripted_db2().column("1", SQL_VARCHAR, 32, 0, false);
  scripted_db2().column("TABNAME", SQL_VARCHAR, 160, 0, false);
  // The query does not exclude the DB2GSE schema or side tables such as A12, so both rows reach
  // the code and are dropped there. Of the three rows one remains.
  scripted_db2().row({"DB2GSE", "ST_UNITS_OF_MEASURE"});
  scripted_db2().row({"GIS", "A12"});
  scripted_db2().row({"GIS", "ROADS"});
  int32_t count = -1;
  VYRWCHAR** names = nullptr;
  ASSERT_EQ(DB_table_list(inst_, 4, const_cast<VYRWCHAR*>(u"editor2"), &count, &names), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(vyr::core::narrow(names[0]), "GISDB.GIS.ROADS");
  free_names(count, names);
}

// Two group names that would change a statement if they were pasted into it: one has a quote, the
// other closes the list and adds a condition.
int quoted_groups(const std::string&, std::vector<std::string>* groups) {
  *groups = {"o'hara", "x') OR 1=1 --"};
  return 0;
}

// Grantee names are the system's, any text at all: both lists bind them, so a quote or a
// condition in a group name reaches no statement's text.
TEST_F(Db2TableLists, GranteeNamesAreBoundNeverWrittenIntoTheText) {
  // The lookup returned here is not kept, because it is just tl_groups; the one to restore was
  // saved in SetUp.
  vyr::db2::db_group_lookup_set(quoted_groups);
  inst_->has_system_tables = 1;
  const std::string contents = vyr::core::narrow(vyr::db2::db_table_list_tables_sql(true, 0, 3));
  scripted_db2().expect(contents.c_str());
  // Three names, the two groups and the user, make eight binds: 1 for the definer, 3 and 3 for the
  // two lists, and 1 for the roles. The names are folded to upper case but otherwise unchanged,
  // quotes included.
  scripted_db2().binds({"EDITOR1", "O'HARA", "X') OR 1=1 --", "EDITOR1", "O'HARA", "X') OR 1=1 --", "EDITOR1",
                        "EDITOR1"});
  scripted_db2().column("TAB_OWNER", SQL_VARCHAR, 32, 0, false);
  scripted_db2().column("TAB_NAME", SQL_VARCHAR, 160, 0, false);
  scripted_db2().column("COL_NAME", SQL_VARCHAR, 128, 0, true);
  scripted_db2().column("COL_TYPE", SQL_VARCHAR, 32, 0, true);
  scripted_db2().row({"GIS", "ROADS", nullptr, nullptr});
  int32_t count = -1;
  VYRWCHAR** names = nullptr;
  // The column and kind outputs may be null when a caller wants the names alone.
  ASSERT_EQ(DB_table_list_tables(inst_, 0, &count, &names, nullptr, nullptr), 0);
  EXPECT_EQ(count, 1);
  free_names(count, names);
  EXPECT_EQ(contents.find("HARA"), std::string::npos);

  // The other listing takes its names as arguments, which allows the text and the binds to be
  // checked without a connection. Three names give three markers before the literal PUBLIC, and
  // five binds: the definer, the three names, and the user for the roles.
  const vyr::db2::Db2TableListSql list = vyr::db2::db_table_list_sql(u"EDITOR1", {u"O'HARA", u"X') OR 1=1 --", u"EDITOR1"}, 1);
  const std::string text = vyr::core::narrow(list.text);
  EXPECT_NE(text.find("auth.GRANTEE IN (?,?,?,'PUBLIC')"), std::string::npos) << text;
  EXPECT_EQ(text.find("HARA"), std::string::npos);
  EXPECT_EQ(list.binds, (std::vector<std::u16string>{u"EDITOR1", u"O'HARA", u"X') OR 1=1 --", u"EDITOR1", u"EDITOR1"}));
}

// The second column joins eight letters in the order ALTER, DELETE, INDEX, INSERT, SELECT,
// REFERENCES, UPDATE, CONTROL. The query leaves out the owner's own grants, and its ordering puts
// a grantee's rows next to each other so that they can be merged.
TEST_F(Db2TableLists, GrantInfoMergesAGranteesRowsAndADbadmHoldsAll) {
  scripted_db2().expect(
      "SELECT RTRIM(auth.grantee), auth.ALTERAUTH || auth.DELETEAUTH || auth.INDEXAUTH || auth.INSERTAUTH || "
      "auth.SELECTAUTH || auth.REFAUTH || auth.UPDATEAUTH || auth.CONTROLAUTH FROM syscat.tabauth auth WHERE "
      "auth.tabschema = ? AND auth.tabname = ? AND auth.grantee != auth.tabschema ORDER BY GRANTEE");
  scripted_db2().binds({"GIS", "ROADS"});
  scripted_db2().column("GRANTEE", SQL_VARCHAR, 128, 0, false);
  scripted_db2().column("2", SQL_VARCHAR, 8, 0, false);
  scripted_db2().row({"ADMIN1", "NNNNYNNN"});
  scripted_db2().row({"EDITOR2", "NNNNYNNN"});
  scripted_db2().row({"EDITOR2", "NGNNNNGN"});
  // The DBADM check runs for each row, not for each grantee, so EDITOR2 is asked about twice for
  // its two rows. Caching the answer would change the number of statements expected here.
  expect_dba("'GIS','ADMIN1'", "ADMIN1", "1");
  expect_dba("'GIS','EDITOR2'", "EDITOR2", "0");
  expect_dba("'GIS','EDITOR2'", "EDITOR2", "0");
  DB_GRANTINFO* list = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_table_get_grantinfo_list(inst_, u"GIS", u"ROADS", &list, &count), 0);
  ASSERT_EQ(count, 2);
  // ADMIN1's row holds SELECT alone, but its DBADM count of 1 raises it to the full mask of 30.
  EXPECT_EQ(list[0].without_grant_option, 30);
  EXPECT_EQ(vyr::core::narrow(list[1].grantee), "EDITOR2");
  // EDITOR2's first row has Y at SELECT, which gives 2 without the grant option. Its second has G
  // at DELETE and UPDATE, which gives 16 and 4 with it. The two kinds are kept in separate masks.
  EXPECT_EQ(list[1].without_grant_option, 2);
  EXPECT_EQ(list[1].with_grant_option, 16 | 4);
  std::free(list);
}

// The minimum values start at 9.999e35 and the maximum values at the negative of that, and a null
// aggregate leaves them alone. A minimum above its maximum thus tells the caller that there was no
// value. The WHERE clause leaves out shapes without points.
TEST_F(Db2TableLists, AnExtentOfEmptyShapesKeepsItsStartingValues) {
  scripted_db2().expect(
      " SELECT MIN(DB2GSE.ST_MinX(SHAPE)),         MIN(DB2GSE.ST_MinY(SHAPE)),         MAX(DB2GSE.ST_MaxX(SHAPE)),  "
      "       MAX(DB2GSE.ST_MaxY(SHAPE)),         MIN(DB2GSE.ST_MinZ(SHAPE)),         MAX(DB2GSE.ST_MaxZ(SHAPE)),  "
      "       MIN(DB2GSE.ST_MinM(SHAPE)),         MAX(DB2GSE.ST_MaxM(SHAPE))  FROM GIS.ROADS  WHERE "
      "DB2GSE.VyrEntity(SHAPE) != 0  AND DB2GSE.VyrNumPoints(SHAPE) != 0 ");
  for (int i = 0; i < 8; ++i) scripted_db2().column("V", SQL_DOUBLE, 15, 0, true);
  // The query gives the minimum and maximum of z and then those of m, while the zm array holds
  // both minimums first and then both maximums. So -5, the seventh value, lands in zm[1], and 7,
  // the eighth, in zm[3]. The first four values keep their order in env.
  scripted_db2().row({"1", "2", "10", "20", nullptr, nullptr, "-5", "7"});
  double env[4] = {}, zm[4] = {};
  ASSERT_EQ(DB_table_get_spatial_extent(inst_, u"GIS", u"ROADS", u"SHAPE", 0, 0, env, zm), 0);
  EXPECT_EQ(env[0], 1);
  EXPECT_EQ(env[3], 20);
  EXPECT_EQ(zm[0], 9.999e35) << "no z";
  EXPECT_EQ(zm[2], -9.999e35);
  EXPECT_EQ(zm[1], -5);
  EXPECT_EQ(zm[3], 7);
  // The column name is written into the text and cannot be bound, so a name with a line break is
  // refused, and no statement is scripted for it.
  EXPECT_EQ(DB_table_get_spatial_extent(inst_, u"GIS", u"ROADS", u"SH\nAPE", 0, 0, env, zm), QO_INVALID_NAME);
}

}  // namespace
