// Altibase indexes, grants and table maintenance through the scripted driver.
#include <string>

#include "../ab_scripted.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/core/wstring.h"

namespace {

using abtest::N;

constexpr const char* kTableIdText =
    " SELECT t.table_id FROM   system_.sys_tables_ t        INNER JOIN        system_.sys_users_ u        ON "
    "(t.user_id = u.user_id) WHERE  u.user_name = UPPER(?) AND        t.table_name = UPPER(?) AND        "
    "t.table_type = 'T'";
constexpr const char* kForUserGrants =
    " SELECT MAX (CASE g.priv_id WHEN 107        THEN 2 /* QO_SELECT_PRIVILEGE */         ELSE 0 END) +"
    "        MAX (CASE g.priv_id WHEN 105        THEN 8 /* QO_INSERT_PRIVILEGE */         ELSE 0 END) +"
    "        MAX (CASE g.priv_id WHEN 108        THEN 4 /* QO_UPDATE_PRIVILEGE */         ELSE 0 END) +"
    "        MAX (CASE g.priv_id WHEN 102        THEN 16 /* QO_DELETE_PRIVILEGE */         ELSE 0 END) AS mask "
    " FROM   system_.sys_grant_object_ g        INNER JOIN         (SELECT table_name,table_id,user_id         "
    "FROM   system_.sys_tables_          WHERE table_type IN ('T','V')) t        ON (g.obj_id = t.table_id)        "
    "INNER JOIN        system_.sys_users_ u        ON (g.user_id = u.user_id)        INNER JOIN        "
    "system_.sys_users_ u2        ON (g.grantee_id = u2.user_id) WHERE  u2.user_name = UPPER (?) AND        "
    "u.user_name = UPPER (?) AND        t.table_name = UPPER (?)";
constexpr const char* kShapeComment =
    " SELECT comments FROM   system_.sys_comments_ WHERE  user_name = UPPER(?) AND        table_name = UPPER(?) AND "
    "       column_name = UPPER(?)";
constexpr const char* kRegisteredSrid =
    " SELECT srid  FROM GEOMETRY_COLUMNS  WHERE UPPER(f_table_schema) = UPPER(?)  AND UPPER(f_table_name) = "
    "UPPER(?)  AND UPPER(f_geometry_column) = UPPER(?) ";
constexpr const char* kGeocolRowDelete =
    "DELETE FROM GEOMETRY_COLUMNS WHERE UPPER(f_table_schema) = UPPER(?) AND UPPER(f_table_name) = UPPER(?) AND "
    "UPPER(f_geometry_column) = UPPER(?)";

class AbDdl : public abtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
  }
  void expect_rights(const char* mask) {
    odbc_.expect(kForUserGrants);
    odbc_.binds({"VIEWER", "EDITOR1", "ROADS"});
    odbc_.column("MASK", SQL_INTEGER, 10, 0, true);
    odbc_.row({mask});
  }
  // The columns of a table with one shape column, as a description reads them.
  void expect_shape_table(const char* table) {
    odbc_.expect((std::string("SELECT * FROM ") + table).c_str());
    odbc_.column("ID", SQL_INTEGER, 10, 0, false);
    odbc_.column("SHAPE", 10003, 0, 0, true);
    odbc_.expect(kShapeComment);
    const std::string name(table);
    odbc_.binds({name.substr(0, name.find('.')), name.substr(name.find('.') + 1), "SHAPE"});
    odbc_.row({"POINT"});
  }
};

TEST_F(AbDdl, SpatialIndexIsAnRtreeNamedByTheDbms) {
  odbc_.expect(
      " SELECT UPPER(SUBSTR(c.column_name,1,6)) || '_' || t.table_id ||        '_' || c.column_id || '_SDIX' FROM   "
      "system_.sys_users_ u        INNER JOIN        system_.sys_tables_ t        ON (u.user_id = t.user_id)        "
      "INNER JOIN        system_.sys_columns_ c        ON (t.table_id = c.table_id) WHERE  u.user_name = UPPER(?) AND "
      "       t.table_name = UPPER(?) AND        c.column_name = UPPER(?)");
  odbc_.binds({"EDITOR1", "ROADS", "SHAPE"});
  odbc_.column("N", SQL_VARCHAR, 160, 0, false);
  odbc_.row({"SHAPE_1234_5_SDIX"});
  odbc_.expect(" CREATE INDEX SHAPE_1234_5_SDIX ON roads (SHAPE) INDEXTYPE IS RTREE");
  ASSERT_EQ(DB_table_create_spatial_index(inst_, u"roads", u"SHAPE"), 0);
  EXPECT_NE(odbc_.params_log().find("1=EDITOR1;2=ROADS;3=SHAPE;"), std::string::npos);

  SPATIAL_INDEX_INFO info{};
  vyr::core::wcopy(info.index_name, DB_SPATIAL_INDEX_NAME_LEN, u"ROADS_SX");
  odbc_.expect(" CREATE INDEX ROADS_SX ON roads (SHAPE) INDEXTYPE IS RTREE");
  odbc_.fail("42S11", 0, "index exists");
  EXPECT_EQ(DB_table_create_spatial_index_with_info(inst_, u"roads", u"SHAPE", &info), 0);

  odbc_.expect("DROP INDEX ROADS_SX");
  EXPECT_EQ(DB_table_drop_index(inst_, u"roads", u"ROADS_SX"), 0);
  EXPECT_EQ(DB_table_drop_index(inst_, u"roads", u"X; DROP TABLE Y"), QO_INVALID_NAME);
}

TEST_F(AbDdl, GrantsGiveOnlyWhatIsLackingAndSelectTakesTheSequenceAlong) {
  // SELECT held: only UPDATE is granted, and no sequence grant follows.
  expect_rights("2");
  odbc_.expect("GRANT UPDATE ON roads TO VIEWER");
  EXPECT_EQ(DB_table_grant_access(inst_, u"roads", 2 | 4, 0, u"VIEWER"), 0);
  // Everything held: no statement at all.
  expect_rights("6");
  EXPECT_EQ(DB_table_grant_access(inst_, u"roads", 2 | 4, 0, u"VIEWER"), 0);
  // SELECT granted: the table's sequence too; a table without one is no failure.
  expect_rights(nullptr);
  odbc_.expect("GRANT SELECT ON roads TO VIEWER WITH GRANT OPTION");
  odbc_.expect(kTableIdText);
  odbc_.binds({"EDITOR1", "ROADS"});
  odbc_.row({"1234"});
  odbc_.expect("GRANT SELECT ON EDITOR1.SEQ_1234 TO VIEWER WITH GRANT OPTION");
  odbc_.fail("42S02", 0, "no such sequence");
  EXPECT_EQ(DB_table_grant_access(inst_, u"roads", 2, 1, u"VIEWER"), 0);
  // A refused grant.
  expect_rights(nullptr);
  odbc_.expect("GRANT DELETE ON roads TO VIEWER");
  odbc_.fail("42000", 201137, "no grant option");
  EXPECT_EQ(DB_table_grant_access(inst_, u"roads", 16, 0, u"VIEWER"), QO_GRANT_REFUSED);

  // Revokes take only what is held.
  expect_rights("10");
  odbc_.expect("REVOKE INSERT ON roads FROM VIEWER");
  EXPECT_EQ(DB_table_revoke_access(inst_, u"roads", 8 | 16, u"VIEWER"), 0);
  expect_rights(nullptr);
  EXPECT_EQ(DB_table_revoke_access(inst_, u"roads", 8, u"VIEWER"), 0);
  EXPECT_EQ(DB_table_revoke_access(inst_, u"roads", 0, u"VIEWER"), QO_NOTHING_TO_REVOKE);
}

TEST_F(AbDdl, RenameRegistersTheGeometryColumnUnderTheNewName) {
  expect_shape_table("EDITOR1.ROADS");
  odbc_.expect("RENAME roads TO streets");
  expect_shape_table("EDITOR1.STREETS");
  odbc_.expect(kRegisteredSrid);
  odbc_.binds({"EDITOR1", "ROADS", "SHAPE"});
  odbc_.column("SRID", SQL_INTEGER, 10, 0, false);
  odbc_.row({"300001"});
  odbc_.expect("EXECUTE AddGeometryColumns (UPPER(?),UPPER(?),UPPER(?),?)");
  odbc_.binds({"EDITOR1", "STREETS", "SHAPE", "300001"});
  odbc_.no_data();
  odbc_.expect(kShapeComment);
  odbc_.binds({"EDITOR1", "STREETS", "SHAPE"});
  odbc_.row({"POINT"});
  odbc_.expect("COMMENT ON COLUMN EDITOR1.STREETS.SHAPE IS 'POINT' ");
  odbc_.expect(kGeocolRowDelete);
  odbc_.binds({"EDITOR1", "ROADS", "SHAPE"});
  ASSERT_EQ(DB_table_rename(inst_, u"roads", u"streets"), 0);
  const std::string sent = odbc_.params_log();
  EXPECT_NE(sent.find("1=EDITOR1;2=STREETS;3=SHAPE;4=300001;"), std::string::npos);
  EXPECT_NE(sent.find("1=EDITOR1;2=ROADS;3=SHAPE;\n"), std::string::npos) << "the old name's row goes";

  expect_shape_table("EDITOR1.ROADS");
  odbc_.expect("RENAME roads TO parks");
  odbc_.fail("42S01", 0, "exists");
  EXPECT_EQ(DB_table_rename(inst_, u"roads", u"parks"), QO_OBJECT_EXISTS);
  expect_shape_table("EDITOR1.ROADS");
  odbc_.expect("RENAME roads TO parks");
  odbc_.fail("HY000", 7, "odd");
  EXPECT_EQ(DB_table_rename(inst_, u"roads", u"parks"), QO_DB_IO_ERROR);
  EXPECT_EQ(count_in_log("DB_table_rename (roads,parks) Execute DDL Error (7)"), 1u);
}

// A name too long for its parts changes nothing: no statement, no transaction. Cut, the
// rename and the drop would take the catalogue rows of another table.
TEST_F(AbDdl, LongNamesChangeNothing) {
  const auto before = odbc_.counts();
  const size_t sent = odbc_.statements().size();
  const std::u16string long_table = u"editor1." + std::u16string(160, u'p');
  EXPECT_EQ(DB_table_rename(inst_, u"roads", long_table.c_str()), QO_NAME_TOO_LONG);
  EXPECT_EQ(DB_table_rename(inst_, long_table.c_str(), u"roads"), QO_NAME_TOO_LONG);
  EXPECT_EQ(DB_table_drop(inst_, long_table.c_str()), QO_NAME_TOO_LONG);
  EXPECT_EQ(DB_table_truncate(inst_, long_table.c_str()), QO_NAME_TOO_LONG);
  EXPECT_EQ(odbc_.statements().size(), sent);
  EXPECT_EQ(odbc_.counts().autocommit_off, before.autocommit_off);
}

TEST_F(AbDdl, DropTakesTheCatalogueRowsAndAutoincrementAlong) {
  expect_shape_table("EDITOR1.ROADS");
  odbc_.expect(kGeocolRowDelete);
  odbc_.binds({"EDITOR1", "ROADS", "SHAPE"});
  odbc_.no_data();
  odbc_.expect(kTableIdText);
  odbc_.binds({"EDITOR1", "ROADS"});
  odbc_.row({"1234"});
  odbc_.expect("DROP TRIGGER EDITOR1.BIFER_1234");
  odbc_.expect("DROP SEQUENCE EDITOR1.SEQ_1234");
  odbc_.expect("DROP TABLE EDITOR1.ROADS");
  ASSERT_EQ(DB_table_drop(inst_, u"roads"), 0);
  EXPECT_EQ(inst_->trans.user_trans_active, 0) << "the drop's own transaction is ended";

  expect_shape_table("EDITOR1.ROADS");
  odbc_.expect(kGeocolRowDelete);
  odbc_.binds({"EDITOR1", "ROADS", "SHAPE"});
  odbc_.no_data();
  odbc_.expect(kTableIdText);
  odbc_.binds({"EDITOR1", "ROADS"});
  odbc_.expect("DROP TABLE EDITOR1.ROADS");
  odbc_.fail("42000", 201137, "no right");
  const int rollbacks = odbc_.counts().rollbacks;
  EXPECT_EQ(DB_table_drop(inst_, u"roads"), QO_NO_PERMISSIONS);
  EXPECT_EQ(odbc_.counts().rollbacks, rollbacks + 1);
}

TEST_F(AbDdl, TruncateOwnTablesAndDeleteFromOthers) {
  odbc_.expect("TRUNCATE TABLE roads");
  EXPECT_EQ(DB_table_truncate(inst_, u"roads"), 0);
  odbc_.expect("DELETE FROM owner2.parks");
  odbc_.no_data();
  EXPECT_EQ(DB_table_truncate(inst_, u"owner2.parks"), 0);
  odbc_.expect("DROP VIEW OWNER2.V1");
  odbc_.fail("42S02", 0, "no view");
  EXPECT_EQ(DB_view_drop(inst_, u"owner2.v1"), QO_VIEW_NOEXIST);
}

}  // namespace
