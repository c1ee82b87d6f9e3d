// The Netezza table catalogue over the scripted driver: listings with three-part names,
// spatial columns found by type or by name, a view's text read whole by its length, and
// the caller's privileges.
#include <cstdlib>
#include <string>
#include <vector>

#include "../nz_scripted.h"

namespace {

using nztest::kMaskSql;
using nztest::N;

// The spacing belongs to the expected text. Tables leave out the two geometry catalogue tables,
// and both halves of the union leave out what INZAUSER owns.
constexpr const char* kListSql =
    " SELECT t.OWNER , t.TABLENAME  FROM _V_TABLE t  WHERE UPPER(t.OBJTYPE) = 'TABLE'  AND NOT UPPER(t.TABLENAME) = "
    "'GEOMETRY_COLUMNS'  AND NOT UPPER(t.TABLENAME) = 'SPATIAL_REF_SYS'  AND NOT UPPER(t.OWNER) = 'INZAUSER'  UNION  "
    "SELECT v.OWNER , v.VIEWNAME  FROM _V_VIEW v  WHERE UPPER(v.OBJTYPE) = 'VIEW'  AND NOT UPPER(v.OWNER) = "
    "'INZAUSER' ";
// Ends right after WHERE, so a case's own column condition can follow, then the tail. The constant
// 9 is the column type handed back for each spatial column found.
constexpr const char* kSpatialHead =
    " SELECT tab_owner , tab_name , col_name , col_type  FROM ( ( SELECT t.OWNER , t.TABLENAME           FROM "
    "_V_TABLE t           WHERE UPPER(t.OBJTYPE) = 'TABLE'           AND NOT UPPER(t.TABLENAME) = "
    "'GEOMETRY_COLUMNS'           AND NOT UPPER(t.TABLENAME) = 'SPATIAL_REF_SYS'           AND NOT UPPER(t.OWNER) "
    "= 'INZAUSER'           UNION           SELECT v.OWNER , v.VIEWNAME           FROM _V_VIEW v           WHERE "
    "UPPER(v.OBJTYPE) = 'VIEW'           AND NOT UPPER(v.OWNER) = 'INZAUSER' )           AS vt1 ( tab_owner , "
    "tab_name )         LEFT OUTER JOIN         ( SELECT sc.TABLE_SCHEM , sc.TABLE_NAME , sc.COLUMN_NAME , 9      "
    "     FROM _V_SYS_COLUMNS sc           WHERE ";
// The outer join keeps tables without a spatial column and gives them a NULL col_name, which the
// suffixes in the cases then select or exclude.
constexpr const char* kSpatialTail =
    " )           AS vt2 ( table_schem ,  table_name , col_name , col_type )         ON vt1.tab_owner = "
    "vt2.table_schem AND            vt1.tab_name = vt2.table_name ) ";
// Length and text are asked in two statements with the same two values, so the reader knows the
// size before it fetches the text.
constexpr const char* kViewLengthSql = "SELECT LENGTH(DEFINITION) FROM _V_VIEW WHERE OWNER = ? AND VIEWNAME = ?";
constexpr const char* kViewTextSql = "SELECT DEFINITION FROM _V_VIEW WHERE OWNER = ? AND VIEWNAME = ?";

using nztest::tail;

// Frees the strings first, then the array holding them. A null list is accepted, and so are null
// entries, which the column list has for tables without a spatial column.
void free_list(VYRWCHAR** list, int32_t count) {
  for (int32_t i = 0; list && i < count; ++i) std::free(list[i]);
  std::free(list);
}

class NzCatalog : public nztest::Scripted {
 protected:
  // Also checks that the reported package version set the instance's flag, since the choice
  // between type name and column name in the listings depends on it.
  void open_with(bool maker) {
    expect_session("7.2.1", maker ? "TULO ST 3.2" : "Spatial 2.0");
    ASSERT_EQ(open(), 0);
    ASSERT_EQ(inst_->vyr_st_functions != 0, maker);
  }
};

TEST_F(NzCatalog, ListGivesThreePartNamesOfTablesAndViews) {
  open_with(true);
  odbc_.expect(kListSql);
  odbc_.row({"EDITOR1", "ROADS"});
  odbc_.row({"PLANNER", "PARKS_V"});
  int32_t count = 0;
  VYRWCHAR** names = nullptr;
  ASSERT_EQ(DB_table_list(inst_, 0, nullptr, &count, &names), 0);
  ASSERT_EQ(count, 2);
  // The current database fills the part no table name gives.
  EXPECT_EQ(N(names[0]), "GISDB.EDITOR1.ROADS");
  EXPECT_EQ(N(names[1]), "GISDB.PLANNER.PARKS_V");
  free_list(names, count);
  // The user's name grants nothing over every table.
  EXPECT_EQ(inst_->global_privileges_loaded, 1);
  EXPECT_EQ(inst_->global_privileges, 0);
}

TEST_F(NzCatalog, ListFailureIsReturnedWithNothingHandedOut) {
  open_with(true);
  odbc_.expect(kListSql);
  odbc_.fail("42000", 1100, "no such view");
  // Both outputs start with junk, a count of 7 and a non-null pointer, so the checks below prove
  // that the failing call overwrote them.
  int32_t count = 7;
  VYRWCHAR** names = reinterpret_cast<VYRWCHAR**>(&count);
  EXPECT_EQ(DB_table_list(inst_, 0, nullptr, &count, &names), QO_DB_IO_ERROR);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(names, nullptr);
}

TEST_F(NzCatalog, ListTablesByFlagsAndPackage) {
  struct Case {
    bool maker;
    int32_t flags;
    const char* condition;
    const char* suffix;
  };
  // The package picks the condition: type name with the maker's, column name without. The flags
  // pick the suffix: 0x8 alone keeps tables with a spatial column, 0x4 alone those without, and
  // the pairs 0x4 with 0x8 and 0x20 with 0x4 drop the filter.
  const Case cases[] = {
      {true, 0x8, "UPPER(sc.TYPE_NAME) LIKE '%GEOMETRY%'", " WHERE col_name IS NOT NULL "},
      {false, 0x4, "UPPER(sc.COLUMN_NAME) = 'SHAPE'", " WHERE col_name IS NULL "},
      {false, 0x4 | 0x8, "UPPER(sc.COLUMN_NAME) = 'SHAPE'", ""},
      {true, 0x20 | 0x4, "UPPER(sc.TYPE_NAME) LIKE '%GEOMETRY%'", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // The script is emptied and the old instance closed before each case, because the package
    // version is taken up only when a session opens.
    odbc_.reset();
    if (inst_) DB_instance_close(inst_), inst_ = nullptr;
    open_with(c.maker);
    odbc_.expect((std::string(kSpatialHead) + c.condition + kSpatialTail + c.suffix + " ORDER BY 1,2,3 ").c_str());
    odbc_.row_bytes({"EDITOR1", "ROADS", "GEOM", "9"});
    odbc_.row_bytes({"EDITOR1", "ROADS", "SHAPE", "9"});
    // The trailing flags mark name and type as NULL; these must come back as a null column and
    // kind -1. The same three rows serve every case, since the filtering is done by the SQL and
    // not by the driver.
    odbc_.row_bytes({"EDITOR1", "NOTES", "", ""}, {false, false, true, true});
    int32_t count = 0, *kinds = nullptr;
    VYRWCHAR **names = nullptr, **columns = nullptr;
    ASSERT_EQ(DB_table_list_tables(inst_, c.flags, &count, &names, &columns, &kinds), 0);
    ASSERT_EQ(count, 3);
    // One row per spatial column, each named in three parts.
    EXPECT_EQ(N(names[0]), "GISDB.EDITOR1.ROADS");
    EXPECT_EQ(N(columns[0]), "GEOM");
    EXPECT_EQ(N(columns[1]), "SHAPE");
    EXPECT_EQ(kinds[0], 9);
    EXPECT_EQ(N(names[2]), "GISDB.EDITOR1.NOTES");
    EXPECT_EQ(columns[2], nullptr);
    EXPECT_EQ(kinds[2], -1);
    free_list(names, count);
    free_list(columns, count);
    std::free(kinds);
  }
}

TEST_F(NzCatalog, ListTablesWithoutAKindAsksNothing) {
  open_with(true);
  // The count starts at 5 to show that it is reset. No statement is scripted: flag 0x1 alone
  // selects neither kind of table.
  int32_t count = 5, *kinds = nullptr;
  VYRWCHAR **names = nullptr, **columns = nullptr;
  EXPECT_EQ(DB_table_list_tables(inst_, 0x1, &count, &names, &columns, &kinds), 0);
  EXPECT_EQ(count, 0);
}

TEST_F(NzCatalog, ViewTextIsReadWholeByItsLength) {
  open_with(true);
  // Longer than any fixed buffer a reader might use.
  std::string body = "SELECT ID, SHAPE FROM ROADS WHERE ";
  while (body.size() < 9000) body += "ID > 0 AND ";
  body += "1 = 1";
  odbc_.expect(kViewLengthSql);
  odbc_.binds({"PLANNER", "PARKS_V"});
  // The first answer is the length, 9015, as a character string; the text itself comes from the
  // second statement.
  odbc_.row({std::to_string(body.size()).c_str()});
  odbc_.expect(kViewTextSql);
  odbc_.binds({"PLANNER", "PARKS_V"});
  odbc_.row({body.c_str()});
  VYRWCHAR* text = nullptr;
  ASSERT_EQ(DB_table_get_view_definition(inst_, u"planner.parks_v", &text), 0);
  EXPECT_EQ(N(text), body);
  std::free(text);
  // Owner and view as the driver folds plain names, bound to both reads.
  const std::string both = "\n1=PLANNER;2=PARKS_V;\n1=PLANNER;2=PARKS_V;\n";
  EXPECT_EQ(tail(odbc_.params_log(), both.size()), both);
  EXPECT_EQ(odbc_.last_bind().substr(0, 2), "0/");
}

TEST_F(NzCatalog, ViewTextRefusals) {
  open_with(true);
  // A non-null start value, never dereferenced, so that the null check at the end shows the output
  // was cleared.
  VYRWCHAR* text = reinterpret_cast<VYRWCHAR*>(this);
  EXPECT_EQ(DB_table_get_view_definition(inst_, nullptr, &text), QO_INVALID_POINTER);
  EXPECT_EQ(DB_table_get_view_definition(inst_, u"v", nullptr), QO_INVALID_POINTER);
  // A view the catalogue does not hold; the current user is the default owner.
  odbc_.expect(kViewLengthSql);
  odbc_.binds({"EDITOR1", "GONE_V"});
  // No row for the length already means that the view does not exist, so the statement for the
  // text is not scripted.
  odbc_.no_data();
  EXPECT_EQ(DB_table_get_view_definition(inst_, u"gone_v", &text), QO_VIEW_NOEXIST);
  EXPECT_EQ(text, nullptr);
  const std::string one = "\n1=EDITOR1;2=GONE_V;\n";
  EXPECT_EQ(tail(odbc_.params_log(), one.size()), one);
}

TEST_F(NzCatalog, IndexesAndOwnerAreAnsweredWithoutTheDbms) {
  open_with(true);
  int32_t count = 3;
  // The pointer and the count of 3 are junk that the call must replace with null and 0, which
  // means "no indexes" rather than an error.
  DB_INDEX_DESC* indexes = reinterpret_cast<DB_INDEX_DESC*>(&count);
  EXPECT_EQ(DB_table_describe_indexes(inst_, u"roads", &count, &indexes), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(indexes, nullptr);
  // A recognisable text, since the call succeeds without writing an owner and the caller keeps
  // what was there.
  VYRWCHAR owner[8] = {u'k', u'e', u'p', u't', 0};
  EXPECT_EQ(DB_table_get_owner(inst_, u"roads", owner), 0);
  EXPECT_EQ(N(owner), "kept") << "the owner buffer is not touched";
}

TEST_F(NzCatalog, OwnerHoldsEveryRightWithoutAQuery) {
  open_with(true);
  // Starts at -1, a value no set of rights gives. The owner's 30 is 2 + 4 + 8 + 16, and no query
  // is scripted: a bare table name counts as the current user's, and "editor1" matches the owner
  // despite its case.
  int32_t mask = -1;
  ASSERT_EQ(DB_table_get_permissions(inst_, nullptr, u"roads", &mask), 0);
  EXPECT_EQ(mask, 30);
  ASSERT_EQ(DB_table_get_user_permissions(inst_, u"editor1", u"gisdb.editor1.roads", &mask), 0);
  EXPECT_EQ(mask, 30);
}

TEST_F(NzCatalog, RightsOfOthersAreTheirGrantsOnThatTable) {
  struct Case {
    const char16_t* user;  // null: the current user
    const char16_t* table;
    std::vector<const char*> grants;
    int32_t mask;
    const char* bound;
    std::vector<std::string> values;  // the user, the table and its database as bound
  };
  // Rights are combined as bits: 2, 8 and 2 again give 10, where a sum would give 12. No grant row
  // gives 0, not an error. The tables belong to PLANNER, so the owner's shortcut does not apply;
  // the database is the name's first part if it has three, otherwise the current one.
  const Case cases[] = {
      // Every grant row counts, each right once.
      {nullptr, u"planner.parks", {"2", "8", "2"}, 10, "\n1=EDITOR1;2=PARKS;3=GISDB;\n", {"EDITOR1", "PARKS", "GISDB"}},
      {u"viewer", u"otherdb.planner.parks", {"16"}, 16, "\n1=VIEWER;2=PARKS;3=OTHERDB;\n",
       {"VIEWER", "PARKS", "OTHERDB"}},
      {u"viewer", u"planner.parks", {}, 0, "\n1=VIEWER;2=PARKS;3=GISDB;\n", {"VIEWER", "PARKS", "GISDB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(N(c.table));
    odbc_.reset();
    if (inst_) DB_instance_close(inst_), inst_ = nullptr;
    open_with(true);
    odbc_.expect(kMaskSql);
    odbc_.binds(c.values);
    for (const char* g : c.grants) odbc_.row({g});
    int32_t mask = -1;
    // The null user goes through the other entry point, which has to bind the current user by
    // itself.
    ASSERT_EQ(c.user ? DB_table_get_user_permissions(inst_, c.user, c.table, &mask)
                     : DB_table_get_permissions(inst_, nullptr, c.table, &mask),
              0);
    EXPECT_EQ(mask, c.mask);
    EXPECT_EQ(tail(odbc_.params_log(), std::string(c.bound).size()), c.bound);
  }
}

}  // namespace
