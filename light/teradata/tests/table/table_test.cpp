// The table catalogue and the table DDL over the scripted driver: listings, index
// descriptions grouped by index, view texts in pieces, index sets that undo only their
// own work, the spatial index, grants and revokes of exactly the rights asked, and the
// maintenance exports with their DBMS answers.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../td_scripted.h"
#include "catalog/td_privileges.h"
#include "tables/td_table.h"
#include "vyr/backend/layers.h"
#include "vyr/core/wstring.h"
#include "vyr/light/odbc/light_shape_type.h"

namespace {

using tdtest::N;

// System databases are kept out by the NOT IN list, and kinds T and V let both tables and views
// through. Sorting by database and then table fixes the order in which callers get the names.
constexpr const char* kListSql =
    "SELECT DISTINCT t.DatabaseName,t.TableName FROM dbc.Tables3VX t, dbc.tvm tvm WHERE t.DatabaseName NOT IN "
    "('SQLJ', 'DBC', 'SYSSPATIAL', 'SystemFe', 'Sys_Calendar', 'SysAdmin', 'SYSUDTLIB', 'SYSLIB', 'Crashdumps', "
    "'twm', 'twm_results', 'twm_source', 'TDPUSER', 'tdwm', 'tdwstage') AND  tvm.TVMId  = t.TableId AND  "
    "tvm.TableKind in ('T','V') ORDER BY 1, 2 ";
// The text stops before any WHERE or ORDER BY, because the listing test appends one suffix per
// flag set. The left outer join keeps tables without a column called shape. Their col_name and
// col_type come back null, and that null is what the suffixes filter on.
constexpr const char* kSpatialListSql =
    " SELECT tab_owner , tab_name , col_name , col_type  FROM ( ( SELECT DISTINCT t.databasename , t.tabl"
    "ename           FROM dbc.Tables3VX t, dbc.tvm tvm           WHERE t.DatabaseName NOT IN ('SQLJ',    "
    "                                    'DBC',                                        'SYSSPATIAL',     "
    "                                   'SystemFe',                                        'Sys_Calendar'"
    ",                                        'SysAdmin',                                        'SYSUDTL"
    "IB',                                        'SYSLIB',                                        'Crashd"
    "umps',                                        'twm',                                        'twm_res"
    "ults',                                        'twm_source',                                        '"
    "TDPUSER',                                        'tdwm',                                        'tdw"
    "stage')                 AND  tvm.TVMId  = t.TableId                 AND  tvm.TableKind in ('T','V') "
    ")           AS vt1 ( tab_owner , tab_name )         LEFT OUTER JOIN         ( SELECT c.databasename,"
    " c.tablename, c.columnname , 10           FROM dbc.ColumnsVX c           WHERE c.columnname = 'shape"
    "' )           AS vt2 ( vt2_tab_owner, vt2_tab_name, col_name , col_type )         ON ( tab_owner = v"
    "t2_tab_owner AND            tab_name = vt2_tab_name ) ) ";
// There is one row per indexed column. The order by number and then position lets a reader open a
// new description whenever the number changes. The name can't serve for that, since COALESCE gives
// the same text to every unnamed index.
constexpr const char* kIndexSql =
    " SELECT    IndexNumber,   COALESCE(IndexName,'(Unnamed Index)') AS idx_name ,   ColumnName,   UniqueFlag  "
    "FROM dbc.IndicesVX  WHERE DatabaseName = ? AND  TableName = ?  ORDER BY IndexNumber,ColumnPosition ";
// The first three markers take schema, table and column. The fourth is an output of the procedure,
// which the scripts write as "<out>" in their bind lists.
constexpr const char* kDropGeomSql = "CALL SYSSPATIAL.DropGeometryColumn ('',?,?,?,?) ";
// The new schema and table are markers 1 and 2, and the old ones that select the rows are 3 and 4.
// Swapping the pairs would leave the renamed table's rows where they were.
constexpr const char* kMoveGeomSql =
    " UPDATE SYSSPATIAL.GEOMETRY_COLUMNS  SET f_table_schema = ?,  f_table_name = ?  WHERE f_table_schema = ?  AND "
    "f_table_name = ? ";

// The fixture keeps an offset into each of the driver's two growing logs, one for statements and
// one for parameters. A test can then ask what was added since it last looked. The two offsets
// move independently, so reading one log does not consume the other.
class TdTable : public tdtest::Scripted {
 protected:
  // The marks are taken after open_ready(), so whatever opening the connection left in the logs is
  // not counted as a test's own traffic.
  void SetUp() override {
    tdtest::Scripted::SetUp();
    open_ready();
    seen_ = odbc_.statements().size();
    params_seen_ = odbc_.params_log().size();
  }
  // Statements prepared since the last call, one a line.
  std::string sent() {
    // The mark moves to the end of the log on each call, so a second call with nothing sent
    // between gives an empty string. Tests also call this and drop the result, just to skip past
    // statements they have no interest in.
    std::string all = odbc_.statements();
    std::string out = all.substr(seen_);
    seen_ = all.size();
    return out;
  }
  // An execution adds one line of "number=value;" pairs, and a statement without parameters adds
  // an empty line. A rename followed by its catalogue update therefore reads "\n1=...;2=...;\n".
  std::string new_params() {
    std::string all = odbc_.params_log();
    std::string out = all.substr(params_seen_);
    params_seen_ = all.size();
    return out;
  }
  // The two single-column indexes and one composite index of GIS.PARCELS.
  void expect_indexes(bool second_on_shape) {
    // Each row carries its own index number, so the reader sees three indexes of one column each.
    // With second_on_shape, numbers 2 and 3 both cover SHAPE and the spatial index is ambiguous.
    // Without it, SIDX1 is the one match.
    odbc_.expect(kIndexSql);
    odbc_.binds({"GIS", "PARCELS"});
    odbc_.row({"1", "PK_PARCELS", "OBJECTID", "Y"});
    odbc_.row({"2", "SIDX1", "SHAPE", "N"});
    odbc_.row({"3", "(Unnamed Index)", second_on_shape ? "SHAPE" : "NAME", "N"});
  }
  size_t seen_ = 0, params_seen_ = 0;
};

TEST_F(TdTable, ListingsNameEveryTableAndItsSpatialColumn) {
  odbc_.expect(kListSql);
  odbc_.row({"GIS", "PARCELS"});
  odbc_.row({"GIS", "ROADS"});
  // Starting from -1 tells a count that was really written from one left alone, which a start of 0
  // could not do for an empty answer.
  int32_t count = -1;
  VYRWCHAR** names = nullptr;
  ASSERT_EQ(DB_table_list(inst_, 0, nullptr, &count, &names), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(N(names[0]), "GIS.PARCELS");
  EXPECT_EQ(N(names[1]), "GIS.ROADS");
  // The caller owns both the strings and the array that holds them, so the strings go first while
  // the array can still be read.
  for (int32_t i = 0; i < count; ++i) std::free(names[i]);
  std::free(names);
  // This moves the mark past the plain listing. Otherwise the first case below, which expects that
  // nothing was sent, would find this statement instead.
  sent();

  struct Case {
    int32_t flags;
    const char* suffix;  // null: nothing is queried
  };
  // Bit 0x4 asks for tables without a shape column and 0x8 for those with one. Together, 0xC, they
  // cancel out and no WHERE is needed. 0x24 also lists everything, although it lacks 0x8, and 0x1
  // alone selects nothing, so no query goes out.
  const Case cases[] = {
      {0x1, nullptr},
      {0x4, " WHERE col_name IS NULL  ORDER BY 1,2,3 "},
      {0x8, " WHERE col_name IS NOT NULL  ORDER BY 1,2,3 "},
      {0xC, " ORDER BY 1,2,3 "},
      {0x24, " ORDER BY 1,2,3 "},
  };
  for (const Case& c : cases) {
    count = -1;
    VYRWCHAR **tables = nullptr, **columns = nullptr;
    int32_t* kinds = nullptr;
    // The same two rows are scripted whatever the suffix, because filtering is the DBMS's work.
    // What is under test is the text sent and how a row with nulls is turned into results.
    if (c.suffix) {
      odbc_.expect((std::string(kSpatialListSql) + c.suffix).c_str());
      odbc_.row({"GIS", "PARCELS", "shape", "10"});
      odbc_.row({"GIS", "OWNERS", nullptr, nullptr});
    }
    ASSERT_EQ(DB_table_list_tables(inst_, c.flags, &count, &tables, &columns, &kinds), 0) << c.flags;
    if (!c.suffix) {
      EXPECT_EQ(count, 0);
      EXPECT_EQ(sent(), "") << "nothing is asked for flags " << c.flags;
      continue;
    }
    ASSERT_EQ(count, 2);
    EXPECT_EQ(N(tables[0]), "GIS.PARCELS");
    EXPECT_EQ(N(columns[0]), "shape");
    EXPECT_EQ(kinds[0], 10);
    EXPECT_EQ(N(tables[1]), "GIS.OWNERS");
    // A null column name stays a null pointer and a null type becomes -1, so a caller must check
    // before reading the name of a table without a shape column.
    EXPECT_EQ(columns[1], nullptr);
    EXPECT_EQ(kinds[1], -1);
    // columns[1] is null here, which free() accepts, so the loop needs no test for it.
    for (int32_t i = 0; i < count; ++i) std::free(tables[i]), std::free(columns[i]);
    std::free(tables), std::free(columns), std::free(kinds);
    sent();
  }
}

TEST_F(TdTable, IndexesGroupByNumberInColumnOrder) {
  // A composite index and two unnamed ones: each keeps its own record and its columns
  // in their positions.
  odbc_.expect(kIndexSql);
  odbc_.binds({"GIS", "PARCELS"});
  odbc_.row({"1", "PARCEL_KEY", "DISTRICT", "Y"});
  odbc_.row({"1", "PARCEL_KEY", "LOT", "Y"});
  odbc_.row({"4", "(Unnamed Index)", "NAME", "N"});
  odbc_.row({"6", "(Unnamed Index)", "OWNER_ID", "N"});
  int32_t count = 0;
  DB_INDEX_DESC* list = nullptr;
  // The name is passed in lower case and bound in upper case, split at the dot: gis.parcels
  // becomes GIS and PARCELS.
  ASSERT_EQ(DB_table_describe_indexes(inst_, u"gis.parcels", &count, &list), 0);
  EXPECT_EQ(new_params(), "1=GIS;2=PARCELS;\n");
  // Four rows give three descriptions: number 1 comes twice and collects DISTRICT and LOT, then 4
  // and 6 stand alone. Grouping by name would have merged 4 and 6, since both read "(Unnamed
  // Index)".
  ASSERT_EQ(count, 3);
  EXPECT_EQ(N(list[0].index_name), "PARCEL_KEY");
  ASSERT_EQ(list[0].column_count, 2);
  EXPECT_EQ(N(list[0].column_names[0]), "DISTRICT");
  EXPECT_EQ(N(list[0].column_names[1]), "LOT");
  EXPECT_EQ(list[0].unique, 1);
  EXPECT_EQ(list[1].column_count, 1);
  EXPECT_EQ(N(list[2].column_names[0]), "OWNER_ID");
  EXPECT_EQ(list[2].unique, 0);
  // A description holds its own array of column names, so the list goes back through the module's
  // release function with its count, not through a single free().
  vyr::teradata::db_free_index_descriptions(count, list);

  // The owner of the database that holds a table.
  odbc_.expect(" SELECT OwnerName FROM   dbc.DatabasesVX  WHERE  DatabaseName = ? ");
  odbc_.binds({"GIS"});
  odbc_.row({"SYSDBA"});
  VYRWCHAR owner[32] = {};
  EXPECT_EQ(DB_table_get_owner(inst_, u"gis.parcels", owner), 0);
  EXPECT_EQ(N(owner), "SYSDBA");
  odbc_.expect(" SELECT OwnerName FROM   dbc.DatabasesVX  WHERE  DatabaseName = ? ");
  odbc_.binds({"NOBODY"});
  // No row is scripted, so the database is unknown. The buffer still holds SYSDBA from the call
  // before, which makes the empty string checked next proof that the call clears it.
  EXPECT_EQ(DB_table_get_owner(inst_, u"nobody.parcels", owner), QO_TABLE_NOEXIST);
  EXPECT_EQ(N(owner), "");
}

TEST_F(TdTable, ViewTextsComeWholeAndMissingViewsAreNamed) {
  // The opening has 31 characters and each "objectid, " adds 10, so the loop stops after 297
  // rounds at 3001. With the 21 characters of the ending the text is 3022 long.
  std::string long_text = "REPLACE VIEW GIS.BIG AS SELECT ";
  while (long_text.size() < 3000) long_text += "objectid, ";
  long_text += "name FROM GIS.PARCELS";
  odbc_.expect("SHOW VIEW GIS.BIG ");
  odbc_.row({long_text.c_str()});
  VYRWCHAR* text = nullptr;
  ASSERT_EQ(DB_table_get_view_definition(inst_, u"GIS.BIG", &text), 0);
  EXPECT_EQ(N(text), long_text) << "a text beyond one piece is read to its end";
  std::free(text);
  odbc_.expect("SHOW VIEW GIS.NONE ");
  // text still holds the address freed above, so the null check after this call shows that the
  // function resets its output even when it fails.
  EXPECT_EQ(DB_table_get_view_definition(inst_, u"GIS.NONE", &text), QO_VIEW_NOEXIST);
  EXPECT_EQ(text, nullptr);
  // SHOW VIEW takes the name as part of its text and not as a parameter, so a name with a
  // semicolon in it is refused. Nothing is scripted for this call.
  EXPECT_EQ(DB_table_get_view_definition(inst_, u"GIS.X; DROP TABLE y", &text), QO_INVALID_NAME);

  odbc_.expect("DROP VIEW GIS.NONE");
  // fail() applies to the statement expected just before it. Native code -3807 has to come out as
  // a missing view and not as a general I/O error.
  odbc_.fail("42S02", -3807, "Object 'GIS.NONE' does not exist.");
  EXPECT_EQ(DB_view_drop(inst_, u"gis.none"), QO_VIEW_NOEXIST);
  odbc_.expect("DROP VIEW EDITOR1.MINE");
  EXPECT_EQ(DB_view_drop(inst_, u"mine"), 0) << "the current user is the default owner";
}

TEST_F(TdTable, IndexSetsUndoOnlyTheIndexesTheyMade) {
  // The three names lie next to each other, and each description below points at its own entry.
  // Raising set[0].column_count to 2 therefore makes it read cols[0] and cols[1], which gives
  // "A,B" without a second array.
  VYRWCHAR cols[3][DB_INDEX_COLUMN_LEN] = {{u'A'}, {u'B'}, {u'C'}};
  std::vector<DB_INDEX_DESC> set(3);
  const char16_t* names[] = {u"IX_A", u"IX_B", u"IX_C"};
  for (int i = 0; i < 3; ++i) {
    set[i].column_count = 1;
    set[i].column_names = &cols[i];
    // Five units are the four letters and their terminator.
    std::memcpy(set[i].index_name, names[i], 5 * sizeof(VYRWCHAR));
  }
  set[0].unique = 1;
  set[0].column_count = 2;  // A and B
  // The script covers a set that breaks in the middle: IX_A is made, IX_B fails, IX_C is not
  // tried, and IX_A is dropped again. IX_B must stay, because "already exists" means that it was
  // there before this call.
  odbc_.expect("CREATE UNIQUE INDEX IX_A on GIS.PARCELS (  A,B)");
  odbc_.expect("CREATE  INDEX IX_B on GIS.PARCELS (  B)");
  odbc_.fail("HY000", -5466, "Index IX_B already exists.");
  odbc_.expect("DROP INDEX IX_A ON GIS.PARCELS");
  EXPECT_EQ(DB_table_create_indexes(inst_, u"GIS.PARCELS", 3, set.data(), nullptr, 0), QO_DB_IO_ERROR);
  EXPECT_EQ(sent().find("DROP INDEX IX_B"), std::string::npos) << "the index that failed is not this call's";

  // A last argument of 1 is refused for a set, and further down 2 is refused for a single index.
  // Neither call has a scripted statement.
  EXPECT_EQ(DB_table_create_indexes(inst_, u"GIS.PARCELS", 3, set.data(), nullptr, 1), QO_OPERATION_NOT_AVAILABLE);
  // Here the column list is one string that goes into the statement as the caller wrote it, blank
  // included, while the set above builds its list from separate names.
  odbc_.expect("CREATE UNIQUE INDEX UX on GIS.PARCELS (lot, district) ");
  EXPECT_EQ(DB_table_create_index(inst_, u"GIS.PARCELS", u"UX", u"lot, district", 1, nullptr, 0), 0);
  // The closing parenthesis would end the column list early and let the rest run as statements of
  // its own, so the list is checked before it is used.
  EXPECT_EQ(DB_table_create_index(inst_, u"GIS.PARCELS", u"UX", u"lot) ; DROP TABLE x; (a", 0, nullptr, 0),
            QO_INVALID_NAME);
  EXPECT_EQ(DB_table_create_index(inst_, u"GIS.PARCELS", u"UX", u"lot", 0, nullptr, 2), QO_OPERATION_NOT_AVAILABLE);
  odbc_.expect("DROP INDEX UX ON GIS.PARCELS");
  EXPECT_EQ(DB_table_drop_index(inst_, u"GIS.PARCELS", u"UX"), 0);
  // The whole log since the last sent() is compared, so this also shows that the three refused
  // calls in between sent nothing.
  EXPECT_EQ(sent(), "CREATE UNIQUE INDEX UX on GIS.PARCELS (lot, district) \nDROP INDEX UX ON GIS.PARCELS\n");
}

TEST_F(TdTable, SpatialIndexFindsOneSingleColumnIndex) {
  SPATIAL_INDEX_INFO info{};
  std::memcpy(info.index_name, u"SIDX9", 6 * sizeof(VYRWCHAR));
  // Creating the index takes two statements in this order, the index itself and then the
  // statistics on its column. The rebuild further down repeats the same pair.
  odbc_.expect(" CREATE INDEX SIDX9(SHAPE) ON GIS.PARCELS ");
  odbc_.expect(" COLLECT STATISTICS COLUMN(SHAPE) ON GIS.PARCELS ");
  EXPECT_EQ(DB_table_create_spatial_index_with_info(inst_, u"GIS.PARCELS", u"SHAPE", &info), 0);

  // Only SIDX1 covers SHAPE in this listing. The column is asked for as "shape", so the match has
  // to ignore case.
  expect_indexes(false);
  EXPECT_EQ(DB_table_describe_spatial_index(inst_, u"GIS.PARCELS", u"shape", &info), 0);
  EXPECT_EQ(N(info.index_name), "SIDX1");
  // The extent comes back empty, which is written inside out: the minimum is a huge positive
  // number and the maximum a huge negative one. A real coordinate would replace either of them.
  EXPECT_EQ(info.minx, 9.999e35);
  EXPECT_EQ(info.maxy, -9.999e35);

  // Two single-column indexes on the column: nothing is dropped.
  expect_indexes(true);
  EXPECT_EQ(DB_table_rebuild_spatial_index(inst_, u"GIS.PARCELS", u"SHAPE"), QO_MULTIPLE_SPATIAL_INDEXES);
  // A listing without rows gives "no such index", which a caller can tell from the "several
  // indexes" answer above.
  odbc_.expect(kIndexSql);
  odbc_.binds({"GIS", "PARCELS"});
  EXPECT_EQ(DB_table_rebuild_spatial_index(inst_, u"GIS.PARCELS", u"SHAPE"), QO_INDEX_NOEXIST);
  // A rebuild reads the index listing twice before it drops anything, so two answers must be
  // queued. The new index takes the old one's name, SIDX1, so the name has to be known before the
  // drop.
  expect_indexes(false);
  expect_indexes(false);
  odbc_.expect("DROP INDEX SIDX1 ON GIS.PARCELS");
  odbc_.expect(" CREATE INDEX SIDX1(SHAPE) ON GIS.PARCELS ");
  odbc_.expect(" COLLECT STATISTICS COLUMN(SHAPE) ON GIS.PARCELS ");
  EXPECT_EQ(DB_table_rebuild_spatial_index(inst_, u"GIS.PARCELS", u"SHAPE"), 0);
  sent();

  // Release 14.0 has no spatial index: nothing is sent; 14.10 acts.
  inst_->dbms_major = 14, inst_->dbms_minor = 0;
  EXPECT_EQ(DB_table_create_spatial_index(inst_, u"GIS.PARCELS", u"SHAPE"), 0);
  EXPECT_EQ(DB_table_drop_spatial_index(inst_, u"GIS.PARCELS", u"SHAPE"), 0);
  EXPECT_EQ(sent(), "");
  // The minor release is the number 10, not 1, so 14.10 is held as 14 and 10. The drop now looks
  // up the index by its column and sends a DROP.
  inst_->dbms_minor = 10;
  expect_indexes(false);
  odbc_.expect("DROP INDEX SIDX1 ON GIS.PARCELS");
  EXPECT_EQ(DB_table_drop_spatial_index(inst_, u"GIS.PARCELS", u"SHAPE"), 0);

  struct Name {
    size_t table_length, table_part;
  };
  // A 100-letter table is kept whole, and the name then has 117 to 120 characters. With 120
  // letters it would have 137 to 140, so the table part is cut to 32, while owner and column stay
  // whole.
  const Name cases[] = {{7, 7}, {100, 100}, {120, 32}};
  for (const Name& c : cases) {
    const std::u16string table(c.table_length, u'T');
    std::u16string name;
    // The name is built as owner, table, column, number and the ending _SIDX, joined by
    // underscores. The number is not predictable here, so the checks below take the name apart
    // instead of comparing it as a whole.
    vyr::teradata::S_make_noreg_native_sidx_name(u"GIS", table.c_str(), u"SHAPE", &name);
    const std::string n = N(name.c_str());
    const std::string head = "GIS_" + std::string(c.table_part, 'T') + "_SHAPE_";
    // This must stop the test on failure: the sizes are unsigned, and a shorter name would make
    // the subtraction below wrap round. Asking for more than head plus 5 also guarantees at least
    // one character for the number.
    ASSERT_GT(n.size(), head.size() + 5) << n;
    EXPECT_EQ(n.substr(0, head.size()), head) << n;
    EXPECT_EQ(n.substr(n.size() - 5), "_SIDX") << n;
    const std::string number = n.substr(head.size(), n.size() - head.size() - 5);
    EXPECT_TRUE(!number.empty() && number.size() <= 4 && number.find_first_not_of("0123456789") == std::string::npos)
        << n;
  }
}

TEST_F(TdTable, GrantsAndRevokesNameExactlyTheRightsAsked) {
  struct Case {
    bool grant;
    int32_t mask;
    int32_t option;
    const char* sql;  // null: refused before any SQL
    int want;
  };
  // The order of the rights is part of the expected text, and it differs by direction: a full
  // grant starts with UPDATE and ends with SELECT, while a revoke puts SELECT before UPDATE. An
  // empty mask has its own answer each way, a bad parameter for a grant and nothing to revoke for
  // a revoke.
  const Case cases[] = {
      {true, TD_PRIV_INSERT, 0, "GRANT INSERT ON GIS.PARCELS TO VIEWER", 0},
      {true, TD_PRIV_SELECT, 0, "GRANT SELECT ON GIS.PARCELS TO VIEWER", 0},
      {true, TD_PRIV_ALL, 1, "GRANT UPDATE, INSERT, DELETE, SELECT ON GIS.PARCELS TO VIEWER WITH GRANT OPTION", 0},
      {true, 0, 0, nullptr, QO_INVALID_PARAM_VALUE},
      {false, TD_PRIV_SELECT, 0, "REVOKE SELECT ON GIS.PARCELS FROM VIEWER", 0},
      {false, TD_PRIV_SELECT | TD_PRIV_UPDATE, 0, "REVOKE SELECT, UPDATE ON GIS.PARCELS FROM VIEWER", 0},
      {false, 0, 0, nullptr, QO_NOTHING_TO_REVOKE},
  };
  for (const Case& c : cases) {
    // Refused cases queue no statement, so the next case's expectation is still the first in line
    // for the driver.
    if (c.sql) odbc_.expect(c.sql);
    int rc = c.grant ? DB_table_grant_access(inst_, u"GIS.PARCELS", c.mask, c.option, u"VIEWER")
                     : DB_table_revoke_access(inst_, u"GIS.PARCELS", c.mask, u"VIEWER");
    EXPECT_EQ(rc, c.want) << (c.sql ? c.sql : "refused");
  }
  odbc_.expect("GRANT SELECT ON GIS.PARCELS TO VIEWER");
  // Native code -3523 becomes a refused grant here, while the same code from DROP TABLE further
  // down becomes missing permissions. The mapping depends on the operation and not on the code
  // alone.
  odbc_.fail("42000", -3523, "The user does not have GRANT access to GIS.PARCELS.");
  EXPECT_EQ(DB_table_grant_access(inst_, u"GIS.PARCELS", TD_PRIV_SELECT, 0, u"VIEWER"), QO_GRANT_REFUSED);
  // The user name goes into the GRANT as text, so a comma would widen the grant to a second
  // grantee. The name has to be a single identifier.
  EXPECT_EQ(DB_table_grant_access(inst_, u"GIS.PARCELS", TD_PRIV_SELECT, 0, u"VIEWER, PUBLIC"), QO_INVALID_NAME);
}

TEST_F(TdTable, MaintenanceKeepsTheGeometryCatalogueInStep) {
  // A rename moves the catalogue rows, the owner included.
  odbc_.expect("RENAME TABLE gis.parcels TO archive.parcels_old");
  // The RENAME carries the names in the caller's case, but the catalogue update binds them in
  // upper case, which is how the registered rows are matched.
  odbc_.expect(kMoveGeomSql);
  odbc_.binds({"ARCHIVE", "PARCELS_OLD", "GIS", "PARCELS"});
  ASSERT_EQ(DB_table_rename(inst_, u"gis.parcels", u"archive.parcels_old"), 0);
  // The empty first line belongs to the RENAME, which has no parameters.
  EXPECT_EQ(new_params(), "\n1=ARCHIVE;2=PARCELS_OLD;3=GIS;4=PARCELS;\n");

  // A drop removes the shape column's registration and the table in one transaction.
  const auto before = odbc_.counts();
  // The drop first has the table's columns described to learn whether there is a shape column to
  // unregister. PARCELS has one and gets the procedure call, while ROADS below has none and goes
  // straight to DROP TABLE.
  odbc_.expect("SELECT * FROM GIS.PARCELS");
  odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  odbc_.column("SHAPE", SQL_LONGVARCHAR, 64000, 0, true);
  odbc_.expect(kDropGeomSql);
  odbc_.binds({"GIS", "PARCELS", "SHAPE", "<out>"});
  odbc_.expect("DROP TABLE GIS.PARCELS");
  ASSERT_EQ(DB_table_drop(inst_, u"gis.parcels"), 0);
  EXPECT_NE(new_params().find("1=GIS;2=PARCELS;3=SHAPE;"), std::string::npos);
  // Exactly one switch off and one back on means that both removals share a transaction. A commit
  // between them could leave a table whose registration is gone.
  EXPECT_EQ(odbc_.counts().autocommit_off, before.autocommit_off + 1);
  EXPECT_EQ(odbc_.counts().autocommit_on, before.autocommit_on + 1) << "switching autocommit on commits";
  odbc_.expect("SELECT * FROM GIS.ROADS");
  odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  odbc_.expect("DROP TABLE GIS.ROADS");
  odbc_.fail("42000", -3523, "The user does not have DROP TABLE access to GIS.ROADS.");
  EXPECT_EQ(DB_table_drop(inst_, u"gis.roads"), QO_NO_PERMISSIONS);
  // A refused drop must roll back, or the work done before it in the same transaction would be
  // kept when autocommit comes back on.
  EXPECT_EQ(odbc_.counts().rollbacks, before.rollbacks + 1);
  // Inside the caller's transaction the drop neither commits nor rolls back.
  ASSERT_EQ(DB_trans_user_start(inst_), 0);
  // A fresh snapshot is taken after the caller's transaction has begun, so whatever the start did
  // to autocommit is not charged to the drop.
  const auto inside = odbc_.counts();
  odbc_.expect("SELECT * FROM GIS.ROADS");
  odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  odbc_.expect("DROP TABLE GIS.ROADS");
  EXPECT_EQ(DB_table_drop(inst_, u"gis.roads"), 0);
  EXPECT_EQ(odbc_.counts().autocommit_on, inside.autocommit_on);
  EXPECT_EQ(odbc_.counts().rollbacks, inside.rollbacks);
  EXPECT_EQ(DB_trans_user_commit(inst_), 0);

  // Emptying an empty table is no failure.
  odbc_.expect("DELETE FROM GIS.PARCELS");
  // ODBC reports a DELETE that touched no row as "no data", not as success, so truncate has to
  // accept that answer as well.
  odbc_.no_data();
  EXPECT_EQ(DB_table_truncate(inst_, u"GIS.PARCELS"), 0);

  // Statistics: only the DBMS's "none defined" answer counts as nothing to do.
  EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"GIS.PARCELS", u"IX", nullptr, 0x20), QO_REDUCED_BUILD);
  EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"GIS.PARCELS", nullptr, nullptr, 0x10), 0);
  EXPECT_EQ(sent().find("COLLECT"), std::string::npos);
  odbc_.expect("COLLECT STATISTICS ON GIS.PARCELS");
  // Both failures scripted here have the state HY000, so the state can't tell them apart. Missing
  // statistics, -3624, count as success, and a deadlock, -2631, must still reach the caller as an
  // error.
  odbc_.fail("HY000", -3624, "There are no statistics defined for the table");
  EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"GIS.PARCELS", nullptr, nullptr, 0x20), 0);
  odbc_.expect("COLLECT STATISTICS ON GIS.PARCELS");
  odbc_.fail("HY000", -2631, "Transaction ABORTed due to deadlock.");
  EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"GIS.PARCELS", nullptr, nullptr, 0x20), QO_DB_IO_ERROR);
}

// A name too long for its parts changes nothing: no statement, no transaction. Cut, the
// rename would move the catalogue rows of another table.
TEST_F(TdTable, LongNamesChangeNothing) {
  const auto before = odbc_.counts();
  // The table part has 160 characters and the column name 32, and both count as too long. The
  // calls below put a long name in each position, old and new, since a check on one side alone
  // would still let the other be cut.
  const std::u16string long_table = u"gis." + std::u16string(160, u'p'), long_column(32, u'c');
  EXPECT_EQ(DB_table_rename(inst_, u"gis.parcels", long_table.c_str()), QO_NAME_TOO_LONG);
  EXPECT_EQ(DB_table_rename(inst_, long_table.c_str(), u"gis.parcels"), QO_NAME_TOO_LONG);
  EXPECT_EQ(DB_table_drop(inst_, long_table.c_str()), QO_NAME_TOO_LONG);
  EXPECT_EQ(DB_table_rename_column(inst_, u"gis.parcels", u"shape", long_column.c_str()), QO_NAME_TOO_LONG);
  EXPECT_EQ(DB_table_rename_column(inst_, long_table.c_str(), u"shape", u"geom"), QO_NAME_TOO_LONG);
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(odbc_.counts().autocommit_off, before.autocommit_off);
}

TEST_F(TdTable, PermissionsLeaveNoPreparedQueryBehind) {
  odbc_.expect(std::string(" SELECT MAX (CASE AccessRight WHEN 'R' THEN 2 ELSE 0 END) +        MAX (CASE AccessRight "
                           "WHEN 'I' THEN 8 ELSE 0 END) +        MAX (CASE AccessRight WHEN 'U' THEN 4 ELSE 0 END) + "
                           "       MAX (CASE AccessRight WHEN 'D' THEN 16 ELSE 0 END) AS mask  FROM   DBC.AllRightsV "
                           "WHERE  UserName = ? AND         DatabaseName = ? AND         TableName = ? AND         "
                           "ColumnName = 'All'  GROUP BY DatabaseName,TableName")
                   .c_str());
  odbc_.binds({"VIEWER", "GIS", "PARCELS"});
  odbc_.row({"6"});
  int32_t mask = 0;
  EXPECT_EQ(DB_table_get_user_permissions(inst_, u"VIEWER", u"gis.parcels", &mask), 0);
  EXPECT_EQ(mask, 6);
  // The query that was prepared for this lookup must be released before the call returns, so the
  // next use of it starts from nothing.
  EXPECT_EQ(vyr::teradata::db_access_query_is_initialized(inst_), 0);
  // No user is given and the table has no owner in its name, so it belongs to the current user.
  // All four rights come back without a query: 2 + 4 + 8 + 16 = 30.
  EXPECT_EQ(DB_table_get_permissions(inst_, nullptr, u"parcels", &mask), 0);
  EXPECT_EQ(mask, 30) << "the current user's own table";
}


// The probe reads a single geometry that is neither null nor empty. A multi type is its single
// type plus 256: 8 for a polygon gives 264. A third column returns the Z flag ready to use as
// 65536, or 0.
constexpr const char* kShapeProbe15 =
    " SELECT TOP 1   CASE SHAPE.ST_GeometryType()    WHEN 'ST_Point'           THEN 1    WHEN 'ST_LineString'      "
    "THEN 2    WHEN 'ST_Polygon'         THEN 8    WHEN 'ST_MultiPoint'      THEN 257    WHEN 'ST_MultiLineString' THEN "
    "258    WHEN 'ST_MultiPolygon'    THEN 264    ELSE 0    END ,    SHAPE.ST_SRID(),    CASE SHAPE.ST_Is3d()    WHEN "
    "1 THEN 65536 /* QO_THREED_TYPE_MASK */    ELSE 0    END  FROM GIS.PARCELS  WHERE SHAPE IS NOT NULL  AND "
    "SHAPE.ST_IsEmpty() = 0 ";
// Release 14 gets the same probe without the ST_Is3d column, so its row has two values and Z can't
// be reported.
constexpr const char* kShapeProbe14 =
    " SELECT TOP 1   CASE SHAPE.ST_GeometryType()    WHEN 'ST_Point'           THEN 1    WHEN 'ST_LineString'      "
    "THEN 2    WHEN 'ST_Polygon'         THEN 8    WHEN 'ST_MultiPoint'      THEN 257    WHEN 'ST_MultiLineString' THEN "
    "258    WHEN 'ST_MultiPolygon'    THEN 264    ELSE 0    END ,    SHAPE.ST_SRID()  FROM GIS.PARCELS  WHERE SHAPE IS "
    "NOT NULL  AND SHAPE.ST_IsEmpty() = 0 ";
// This probe uses another set of codes than the one above: a polygon is 16, and a multi type adds
// 262144, which makes 262160. An unknown type gives 1. ST_Is3d comes back as plain 0 or 1, so the
// caller has to turn it into the Z flag itself.
constexpr const char* kFlagsProbe15 =
    " SELECT TOP 1    CASE SHAPE.ST_GeometryType()    WHEN 'ST_POINT'           THEN 2    WHEN 'ST_LINESTRING'      "
    "THEN 4    WHEN 'ST_POLYGON'         THEN 16    WHEN 'ST_MULTIPOINT'      THEN 262146    WHEN 'ST_MULTILINESTRING' "
    "THEN 262148    WHEN 'ST_MULTIPOLYGON'    THEN 262160    ELSE 1    END ,    SHAPE.ST_Is3d()  FROM GIS.PARCELS  "
    "WHERE SHAPE IS NOT NULL  AND SHAPE.ST_IsEmpty() = 0";
// Aggregates without GROUP BY return one row even when no geometry qualifies, and then all four
// values are null. The reader must handle nulls here, not a missing row.
constexpr const char* kExtentSql =
    " SELECT MIN(SHAPE.ST_MBR_Xmin()),         MIN(SHAPE.ST_MBR_Ymin()),         MAX(SHAPE.ST_MBR_Xmax()),         "
    "MAX(SHAPE.ST_MBR_Ymax())  FROM GIS.PARCELS  WHERE SHAPE IS NOT NULL AND SHAPE.ST_IsEmpty() = 0 ";

// The out values of a table's shape-type answer, each seeded so one left unwritten shows.
struct ShapeAnswer {
  // None of the expected values is -1, and the envelopes start at 0 while an empty one holds plus
  // or minus 9.999e35, so a skipped output can't pass by chance.
  int32_t shape_type = -1, srid = -1, cs_kind = -1, flags = -1, dims = -1;
  double env[4] = {}, env2[4] = {};

  // Besides its type, srid and flags every answer holds no coordinate-system kind, two
  // dimensions and the empty envelopes.
  void expect(int32_t want_type, int32_t want_srid, int32_t want_flags) const {
    EXPECT_EQ(shape_type, want_type);
    EXPECT_EQ(srid, want_srid);
    EXPECT_EQ(flags, want_flags);
    EXPECT_EQ(cs_kind, 0);
    EXPECT_EQ(dims, 2);
    EXPECT_EQ(env[0], 9.999e35);
    EXPECT_EQ(env2[3], -9.999e35);
  }
};

TEST_F(TdTable, ShapeProbesSampleOneRowPerRelease) {
  struct Case {
    int32_t major;
    const char* sql;
    std::vector<const char*> row;  // empty: no non-empty geometry
    int32_t shape_type, srid, flags;
  };
  // The first case is a multi polygon with Z, where 65536 is 0x10000. The second uses the shorter
  // row of release 14 and so gets flags 0. In the third nothing is sampled: the type is 0 and the
  // SRID comes from the catalogue.
  const Case cases[] = {
      {15, kShapeProbe15, {"264", "4326", "65536"}, 264, 4326, 0x10000},
      {14, kShapeProbe14, {"1", "2263"}, 1, 2263, 0},
      {15, kShapeProbe15, {}, 0, 3857, 0},
  };
  for (const Case& c : cases) {
    // The release has to be set before the call, as it decides which of the two probe texts is
    // sent.
    inst_->dbms_major = c.major;
    odbc_.expect(c.sql);
    if (!c.row.empty()) odbc_.row(c.row);
    if (c.row.empty()) {
      // Nothing sampled: the SRID the geometry catalogue registers.
      odbc_.expect(" SELECT srid  FROM SYSSPATIAL.GEOMETRY_COLUMNS  WHERE f_table_schema = ?  AND f_table_name = ?  "
                   "AND f_geometry_column = ?  AND srid IS NOT NULL ");
      // The lookup binds GIS, taken from the qualified table name, and not EDITOR1, which the call
      // also passes as a user.
      odbc_.binds({"GIS", "PARCELS", "SHAPE"});
      odbc_.row({"3857"});
    }
    ShapeAnswer a;
    ASSERT_EQ(DB_table_get_shape_type(inst_, u"EDITOR1", u"gis.parcels", u"SHAPE", &a.shape_type, &a.srid, &a.cs_kind,
                                      &a.flags, &a.dims, a.env, a.env2),
              0)
        << c.sql;
    a.expect(c.shape_type, c.srid, c.flags);
  }
  inst_->dbms_major = 15;
  int32_t flags = 0;
  odbc_.expect(kFlagsProbe15);
  odbc_.row({"262160", "1"});
  ASSERT_EQ(vyr::teradata::db_table_get_spatial_col_eflags(inst_, u"GIS", u"PARCELS", u"SHAPE", &flags), 0);
  // 262160 is 0x40010, and the 1 from ST_Is3d adds 0x10000, so the result is 0x50010.
  EXPECT_EQ(flags, 0x40010 | 0x10000);
  odbc_.expect(kFlagsProbe15);
  ASSERT_EQ(vyr::teradata::db_table_get_spatial_col_eflags(inst_, u"GIS", u"PARCELS", u"SHAPE", &flags), 0);
  // flags still held 0x50010 from the call before, so 1 shows that an empty result writes its own
  // answer and keeps nothing old.
  EXPECT_EQ(flags, 1) << "an empty column";

  // The extent: aggregates that are not null replace the empty envelope's members.
  odbc_.expect(kExtentSql);
  odbc_.row({"1.5", "2.5", "10.25", "20.75"});
  double env[4] = {}, zm[4] = {};
  ASSERT_EQ(DB_table_get_spatial_extent(inst_, nullptr, u"gis.parcels", u"SHAPE", 0, 0, env, zm), 0);
  EXPECT_EQ(env[0], 1.5);
  EXPECT_EQ(env[3], 20.75);
  EXPECT_EQ(zm[0], 9.999e35) << "no z/m range on this DBMS";
  odbc_.expect(kExtentSql);
  // This is the single row of nulls that an empty table gives. env still has 1.5 and 20.75 from
  // the first call, so the check below also proves that the envelope is reset before the row is
  // read.
  odbc_.row({nullptr, nullptr, nullptr, nullptr});
  ASSERT_EQ(DB_table_get_spatial_extent(inst_, nullptr, u"gis.parcels", u"SHAPE", 0, 0, env, zm), 0);
  EXPECT_EQ(env[0], 9.999e35) << "an empty table keeps the empty envelope";
  // The column name is written into the SQL several times, so one that closes the parentheses is
  // refused and no statement is scripted for it.
  EXPECT_EQ(DB_table_get_spatial_extent(inst_, nullptr, u"gis.parcels", u"SHAPE)) FROM x; --", 0, 0, env, zm),
            QO_INVALID_NAME);
}

TEST_F(TdTable, QueryProbeNeedsExactlyOneShapeColumn) {
  struct Case {
    const char* sql;
    std::vector<std::pair<const char*, int>> columns;
    int want;
  };
  // The two cases sit on either side of the single shape column the probe wants: none, and two
  // under the same name.
  const Case cases[] = {
      {"SELECT a, b FROM t", {{"A", SQL_INTEGER}, {"B", SQL_VARCHAR}}, QO_NO_SPATIAL_COLUMN},
      {"SELECT shape, shape AS shape FROM t", {{"SHAPE", SQL_LONGVARCHAR}, {"SHAPE", SQL_LONGVARCHAR}},
       QO_MULTIPLE_SPATIAL_COLUMNS},
  };
  for (const Case& c : cases) {
    odbc_.expect(c.sql);
    // The script describes the result columns without giving any rows, since the refusal is
    // decided from the column descriptions.
    for (const auto& [name, type] : c.columns) odbc_.column(name, type, 100, 0, true);
    KxCoordRef* ref = nullptr;
    ASSERT_EQ(KxCoordRefCreate(&ref), 0);
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    int32_t srid = 0, storage = 0, ref_id = 0, flags = 0;
    EXPECT_EQ(DB_query_get_shape_type(inst_, nullptr, tdtest::W(c.sql).c_str(), &count, &defs, &srid, &storage, &ref_id,
                                      &flags, ref),
              c.want)
        << c.sql;
    // The count and the column array are filled in before the refusal, so a caller has to free
    // defs after an error too.
    EXPECT_EQ(count, int16_t(c.columns.size())) << "the columns come back with the refusal";
    EXPECT_EQ(ref->srid, -998);
    EXPECT_EQ(ref_id, -998);
    std::free(defs);
    std::free(ref->description);  // the default's text is the caller's
    // The pointer is cleared before the reference is freed, so that KxCoordRefFree does not meet
    // memory already given back.
    ref->description = nullptr;
    KxCoordRefFree(ref);
  }
  // A query that would end the probe it is put into is refused before the probe.
  odbc_.expect("SELECT shape FROM t) ql; DELETE FROM gis.parcels; SELECT (1");
  // The query is described on its own first and shows one shape column, so it passes that test.
  // Its text would then be placed inside the probe as a derived table, where ") ql;" would close
  // the table and let the DELETE run.
  odbc_.column("SHAPE", SQL_LONGVARCHAR, 100, 0, true);
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t srid = 0, storage = 0, ref_id = 0, flags = 0;
  EXPECT_EQ(DB_query_get_shape_type(inst_, nullptr, u"SELECT shape FROM t) ql; DELETE FROM gis.parcels; SELECT (1",
                                    &count, &defs, &srid, &storage, &ref_id, &flags, ref),
            QO_INVALID_PARAM_VALUE);
  std::free(defs);
  KxCoordRefFree(ref);
}


// Five inputs come first, schema, table, column, SRID and type name, then four literal zeros and
// one output. A bind list for it therefore has six entries.
constexpr const char* kAddGeomSql = "CALL SYSSPATIAL.AddGeometryColumn ('',?,?,?,?,?,0,0,0,0,?) ";
// A reference system matches either by its text or by its authority name and number together, so
// one of the two is enough to reuse an existing SRID.
constexpr const char* kSridMatchSql =
    " SELECT srid  FROM SYSSPATIAL.SPATIAL_REF_SYS  WHERE ( srtext = ? OR         ( auth_name = ? AND           "
    "auth_srid = ? ) ) ";
// Set against the description in build(): the 64-bit serial becomes an identity column, a double
// with decimals becomes NUMERIC(10,2) and one without becomes FLOAT, a date becomes TIMESTAMP, and
// the long Unicode text becomes a CLOB. The raster column RAS is left out, and the default and the
// unique rule follow as separate ALTER statements.
constexpr const char* kCreateSql =
    "CREATE MULTISET TABLE GIS.PARCELS (OBJECTID BIGINT GENERATED ALWAYS AS IDENTITY (START WITH 1 INCREMENT BY 1) NOT "
    "NULL, NAME VARCHAR(40), AREA FLOAT, PRICE NUMERIC(10,2), BORN TIMESTAMP, NOTE CLOB CHARACTER SET UNICODE, SHAPE "
    "SYSUDTLIB.ST_Geometry, PRIMARY KEY ( OBJECTID )  ) ";

// The copy takes the terminator along and does not check the length, so it is meant for short
// literals. Columns come out nullable, and callers turn that off where they need NOT NULL.
DB_COLUMN_METADATA column(const char16_t* name, int32_t type, int32_t size = 0, int32_t decimals = 0) {
  DB_COLUMN_METADATA c{};
  std::memcpy(c.name, name, (std::char_traits<char16_t>::length(name) + 1) * sizeof(VYRWCHAR));
  c.column_type = type;
  c.size = size;
  c.decimal_digits = decimals;
  c.nullable = 1;
  return c;
}

// The members are public because the failure test changes them through a TdTableCreate pointer
// inside lambdas. C++ does not allow a test class derived from this one to reach protected members
// through a base pointer.
class TdTableCreate : public TdTable {
 public:
  // The description of GIS.PARCELS, made anew.
  void build() {
    // The order matters. born_ is assigned before default_text points into it, and cols_ before
    // meta_.columns does, since either assignment may move the storage. The failure test calls
    // this again for each case to undo the previous change.
    born_ = u"2015-01-02";
    cols_ = {column(u"OBJECTID", DB_CT_INT64), column(u"NAME", DB_CT_STRING, 40), column(u"AREA", DB_CT_DOUBLE, 19),
             column(u"PRICE", DB_CT_DOUBLE, 10, 2), column(u"BORN", DB_CT_DATE), column(u"RAS", DB_CT_RASTER),
             column(u"NOTE", DB_CT_NSTRING, 40000), column(u"SHAPE", DB_CT_SHAPE)};
    cols_[0].serial = 1, cols_[0].nullable = 0;
    cols_[1].unique = 1;
    cols_[4].default_text = born_.data();
    // 0x10 is the polygon code and 0x10000 the Z flag. Together they lead to type ST_Polygon and
    // to the update that sets the coordinate dimension to 3.
    cols_[7].shape_flags = 0x10 | 0x10000;
    std::memcpy(meta_.owner, u"GIS", 4 * sizeof(VYRWCHAR));
    std::memcpy(meta_.table_name, u"PARCELS", 8 * sizeof(VYRWCHAR));
    meta_.column_count = int32_t(cols_.size());
    meta_.columns = cols_.data();
    // This is the name the index listing gives to an unnamed index. The expected CREATE has a
    // PRIMARY KEY clause with no constraint name, so the text is taken as "no name" and not
    // copied. Sixteen units are its 15 characters and the terminator.
    std::memcpy(meta_.pk_constraint, u"(Unnamed Index)", 16 * sizeof(VYRWCHAR));
    meta_.pk_column_count = 1;
    meta_.pk_columns = &key_;
  }
  void SetUp() override {
    TdTable::SetUp();
    build();
    KxCoordRefCreate(&ref_);
    // The test allocates the description itself and frees it itself in TearDown.
    ref_->description = static_cast<char*>(std::calloc(1, 3072));
    std::strcpy(ref_->description, "UNKNOWN");
    KxCoordRefSetOriginsUnits(ref_, -400, -400, 1e9, -100000, 10000, -100000, 10000);
    // The layer borrows the reference, so ref_ has to live as long as layer_ is in use, and it is
    // freed once, through ref_.
    layer_.coordref = ref_;
  }
  void TearDown() override {
    std::free(ref_->description);
    ref_->description = nullptr;
    KxCoordRefFree(ref_);
    TdTable::TearDown();
  }
  std::u16string born_;
  VYRWCHAR key_[DB_METADATA_NAME_LEN] = u"OBJECTID";
  std::vector<DB_COLUMN_METADATA> cols_;
  DB_TABLE_METADATA meta_{};
  KxCoordRef* ref_ = nullptr;
  QO_LAYER layer_{};
};

TEST_F(TdTableCreate, TableFromDescriptionWithDefaultsUniqueAndRegistration) {
  odbc_.expect(kCreateSql);
  // The description holds the bare text 2015-01-02, and the statement builder adds the DATE
  // keyword and quotes that fit the column's type.
  odbc_.expect(" ALTER TABLE GIS.PARCELS ADD BORN DEFAULT DATE '2015-01-02' ");
  odbc_.expect(" ALTER TABLE GIS.PARCELS ADD UNIQUE ( NAME ) ");
  // Any registration under the same schema, table and column is removed before the new one is
  // added further down.
  odbc_.expect(kDropGeomSql);
  odbc_.binds({"GIS", "PARCELS", "SHAPE", "<out>"});
  odbc_.expect(kSridMatchSql);
  odbc_.binds({"UNKNOWN", "TULO", "500000"});
  // The match returns 300001, and that is the SRID registered below, not the 500000 that was
  // searched for.
  odbc_.row({"300001"});
  odbc_.expect(kAddGeomSql);
  odbc_.binds({"GIS", "PARCELS", "SHAPE", "300001", "ST_Polygon", "<out>"});
  odbc_.expect(
      " UPDATE SYSSPATIAL.GEOMETRY_COLUMNS  SET COORD_DIMENSION = 3  WHERE F_TABLE_SCHEMA = ?  AND F_TABLE_NAME = ?  AND "
      "F_GEOMETRY_COLUMN = ? ");
  odbc_.binds({"GIS", "PARCELS", "SHAPE"});
  ASSERT_EQ(DB_dbms_table_create_with_metadata(inst_, u"EDITOR1", &meta_, &layer_), 0);
  const std::string params = new_params();
  EXPECT_NE(params.find("1=GIS;2=PARCELS;3=SHAPE;4=300001;5=ST_Polygon;"), std::string::npos) << params;
  EXPECT_NE(params.find("\n1=GIS;2=PARCELS;3=SHAPE;\n"), std::string::npos) << "Z values: this column's row only";
}

TEST_F(TdTableCreate, FailedStepsDropTheTableTheCallMade) {
  struct Case {
    const char* what;
    int fail_at;  // 1 default, 2 unique; 0: refused before any SQL
    // A null function leaves the description as build() made it. The lambdas capture nothing, so
    // they fit a plain function pointer.
    void (*change)(TdTableCreate*);
    int want;
  };
  const Case cases[] = {
      {"a default the DBMS refuses", 1, nullptr, QO_DB_IO_ERROR},
      {"a unique constraint the DBMS refuses", 2, nullptr, QO_DB_IO_ERROR},
      {"a shape column not named SHAPE", 0, [](TdTableCreate* t) { std::memcpy(t->cols_[7].name, u"GEOM", 10); },
       QO_INVALID_COLUMN_TYPE},
      {"a default that ends the statement", 0,
       [](TdTableCreate* t) {
         t->cols_[4].column_type = DB_CT_INTEGER;
         t->born_ = u"0; DROP TABLE GIS.OWNERS";
         // Assigning the longer text may move born_ to other storage, so the pointer has to be
         // taken again.
         t->cols_[4].default_text = t->born_.data();
       },
       QO_INVALID_PARAM_VALUE},
  };
  for (const Case& c : cases) {
    build();
    if (c.change) c.change(this);
    if (c.fail_at) {
      odbc_.expect(kCreateSql);
      odbc_.expect(" ALTER TABLE GIS.PARCELS ADD BORN DEFAULT DATE '2015-01-02' ");
      if (c.fail_at == 1) odbc_.fail("HY000", -3811, "Column 'BORN' is NOT NULL.");
      if (c.fail_at == 2) {
        odbc_.expect(" ALTER TABLE GIS.PARCELS ADD UNIQUE ( NAME ) ");
        odbc_.fail("HY000", -3933, "The Maximum Possible Row Length in the Table is too Large.");
      }
      // After a failed ALTER the table already exists, so the call removes the registration and
      // then the table before it returns the error.
      odbc_.expect(kDropGeomSql);
      odbc_.binds({"GIS", "PARCELS", "SHAPE", "<out>"});
      odbc_.expect("DROP TABLE GIS.PARCELS");
    }
    EXPECT_EQ(DB_dbms_table_create_with_metadata(inst_, u"EDITOR1", &meta_, &layer_), c.want) << c.what;
    if (c.fail_at) {
      // The clean-up statements succeed after the failure, and their success must not wipe the
      // code that tells the caller what went wrong.
      EXPECT_NE(inst_->common.xerr.dbms_code, 0) << c.what << ": the failing step's diagnostic stays";
    } else {
      EXPECT_EQ(sent(), "") << c.what;
    }
    sent();
  }
}

TEST_F(TdTableCreate, ColumnsAddRenameDropAndAlterAnswers) {
  DB_COLUMN_METADATA count = column(u"CNT", DB_CT_INTEGER);
  // A NOT NULL column needs a value for existing rows. An integer gets DEFAULT 0, while the date
  // column below has no such value and is refused.
  count.nullable = 0;
  odbc_.expect("ALTER TABLE GIS.PARCELS ADD CNT INTEGER NOT NULL DEFAULT  0 ");
  EXPECT_EQ(DB_table_add_column_with_metadata(inst_, u"gis.parcels", &count), 0);
  DB_COLUMN_METADATA shape = column(u"SHAPE", DB_CT_SHAPE);
  // A shape column can't be added this way, even under the name SHAPE. The refusal comes without a
  // statement.
  EXPECT_EQ(DB_table_add_column_with_metadata(inst_, u"gis.parcels", &shape), QO_INVALID_COLUMN_TYPE);
  DB_COLUMN_METADATA born = column(u"BORN", DB_CT_DATE);
  born.nullable = 0;
  EXPECT_EQ(DB_table_add_column_with_metadata(inst_, u"gis.parcels", &born), QO_INVALID_PARAM_VALUE)
      << "no fill value for the rows already there";

  // A renamed shape column keeps its registration under the new name.
  odbc_.expect("ALTER TABLE gis.parcels RENAME shape AS geom ");
  odbc_.expect(
      " UPDATE SYSSPATIAL.GEOMETRY_COLUMNS  SET f_geometry_column = ?  WHERE f_table_schema = ?  AND f_table_name = ?  "
      "AND f_geometry_column = ? ");
  odbc_.binds({"GEOM", "GIS", "PARCELS", "SHAPE"});
  // An update that touches no row means that the shape column was not registered, and the rename
  // still succeeds.
  odbc_.no_data();
  // This moves the mark past the earlier calls, so the comparison below sees the rename and its
  // update alone.
  new_params();
  EXPECT_EQ(DB_table_rename_column(inst_, u"gis.parcels", u"shape", u"geom"), 0);
  EXPECT_EQ(new_params(), "\n1=GEOM;2=GIS;3=PARCELS;4=SHAPE;\n");

  // Dropping a shape column removes its registration; another column calls no procedure.
  for (const char16_t* dropped : {u"SHAPE", u"NAME"}) {
    odbc_.expect("SELECT * FROM GIS.PARCELS");
    odbc_.column("NAME", SQL_VARCHAR, 40, 0, true);
    odbc_.column("SHAPE", SQL_LONGVARCHAR, 64000, 0, true);
    odbc_.expect(kFlagsProbe15);
    odbc_.row({"16", "0"});
    odbc_.expect(("ALTER TABLE GIS.PARCELS DROP " + N(dropped)).c_str());
    // Both passes describe the table and probe its shape column before the ALTER, even when NAME
    // is dropped. The procedure call after it is queued for SHAPE alone.
    if (dropped[0] == u'S') {
      odbc_.expect(kDropGeomSql);
      odbc_.binds({"GIS", "PARCELS", "SHAPE", "<out>"});
    }
    EXPECT_EQ(DB_table_drop_column(inst_, u"gis.parcels", dropped), 0) << N(dropped);
  }

  // now is copied before was.serial is set, so the two differ in that one member. This gives three
  // answers: a changed serial is not available, an identical pair is unsupported, and a null
  // description is an invalid pointer.
  DB_COLUMN_METADATA was = column(u"OBJECTID", DB_CT_INT64), now = was;
  was.serial = 1;
  EXPECT_EQ(DB_table_alter_column_with_metadata(inst_, u"gis.parcels", &was, &now), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(DB_table_alter_column_with_metadata(inst_, u"gis.parcels", &now, &now), QO_UNSUPPORTED);
  EXPECT_EQ(DB_table_alter_column_with_metadata(inst_, u"gis.parcels", nullptr, &now), QO_INVALID_POINTER);
}

TEST_F(TdTable, MetadataOfATableWithKeyUniqueAndDefaults) {
  odbc_.expect(" SELECT COUNT(*)  FROM dbc.TablesVX v  WHERE v.TableKind = 'V'  AND v.DatabaseName = ?  AND "
               "v.TableName = ? ");
  // A count of 0 views under this name makes is_view 0. The rest follows in a fixed order:
  // columns, shape flags, rights, defaults, key and unique columns.
  odbc_.binds({"GIS", "PARCELS"});
  odbc_.row({"0"});
  odbc_.expect("SELECT * FROM GIS.PARCELS");
  odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  odbc_.column("NAME", SQL_VARCHAR, 40, 0, true);
  odbc_.column("SHAPE", SQL_LONGVARCHAR, 64000, 0, true);
  odbc_.expect(kFlagsProbe15);
  odbc_.row({"16", "0"});
  odbc_.expect(std::string(" SELECT MAX (CASE AccessRight WHEN 'R' THEN 2 ELSE 0 END) +        MAX (CASE AccessRight "
                           "WHEN 'I' THEN 8 ELSE 0 END) +        MAX (CASE AccessRight WHEN 'U' THEN 4 ELSE 0 END) + "
                           "       MAX (CASE AccessRight WHEN 'D' THEN 16 ELSE 0 END) AS mask  FROM   DBC.UserRightsV  "
                           "WHERE  DatabaseName = ? AND         TableName = ? AND         ColumnName = 'All'  GROUP BY "
                           "DatabaseName,TableName")
                   .c_str());
  odbc_.binds({"GIS", "PARCELS"});
  // The mask 2 is SELECT without any right to write, which is why the columns are reported as
  // read-only below.
  odbc_.row({"2"});
  odbc_.expect(" SELECT    ColumnName AS column_name ,    DefaultValue AS default_value,    IdColType AS idcol_type  "
               "FROM dbc.ColumnsVX  WHERE DatabaseName = ?  AND TableName = ? ");
  odbc_.binds({"GIS", "PARCELS"});
  // The identity type GA marks OBJECTID as serial. Its null default sets no text, while NAME keeps
  // its default with the quotes, as the DBMS stores it.
  odbc_.row({"OBJECTID", nullptr, "GA"});
  odbc_.row({"NAME", "'none'", nullptr});
  odbc_.expect(" SELECT    COALESCE(IndexName,'(Unnamed Index)') AS pk_name ,    ColumnName     AS  pkcol_name ,    "
               "ColumnPosition AS  pkcol_num  FROM dbc.IndicesVX  WHERE DatabaseName = ? AND TableName = ? AND IndexType "
               "= 'K' ORDER BY ColumnPosition ");
  odbc_.binds({"GIS", "PARCELS"});
  odbc_.row({"PK_PARCELS", "OBJECTID", "1"});
  odbc_.expect(" SELECT RTRIM(i2.ColumnName) FROM   dbc.IndicesVX i2 WHERE  i2.DatabaseName = ? AND        i2.TableName "
               "= ? AND        i2.IndexNumber IN   (SELECT i.IndexNumber    FROM   dbc.IndicesVX i    WHERE  "
               "i.UniqueFlag = 'Y' AND           i.DatabaseName = ? AND           i.TableName = ?    GROUP BY "
               "i.IndexNumber    HAVING COUNT(i.ColumnName) = 1)");
  // Schema and table are bound twice, once for the outer query and once for the inner one. The
  // inner one keeps unique indexes of a single column, so a member of a composite unique index is
  // not marked unique by itself.
  odbc_.binds({"GIS", "PARCELS", "GIS", "PARCELS"});
  odbc_.row({"NAME"});
  DB_TABLE_METADATA m{};
  ASSERT_EQ(DB_table_get_dbms_metadata(inst_, u"EDITOR1", u"gis.parcels", 0x10, &m), 0);
  ASSERT_EQ(m.column_count, 3);
  EXPECT_EQ(m.is_view, 0);
  EXPECT_EQ(m.privileges, 2);
  EXPECT_EQ(m.columns[0].readonly, 1) << "SELECT alone: every column is read-only";
  EXPECT_EQ(m.columns[0].serial, 1);
  EXPECT_EQ(m.columns[1].unique, 1);
  EXPECT_EQ(N(m.columns[1].default_text), "'none'");
  EXPECT_EQ(m.columns[2].shape_flags, 16);
  EXPECT_EQ(m.columns[2].spatial_kind, 10);
  EXPECT_EQ(N(m.pk_constraint), "PK_PARCELS");
  ASSERT_EQ(m.pk_column_count, 1);
  EXPECT_EQ(N(m.pk_columns[0]), "OBJECTID");
  // Each default text is a separate allocation owned by the caller, so these go before the array
  // that points to them. A column without a default holds null, which free() accepts.
  for (int32_t i = 0; i < m.column_count; ++i) std::free(m.columns[i].default_text);
  std::free(m.columns);
  std::free(m.pk_columns);
}


TEST_F(TdTable, LayerInfoNeedsTheNativeSpatialColumn) {
  struct Case {
    const char16_t* column;
    int want;
  };
  // The lower-case "shape" has to match the column SHAPE, while GEOM names no spatial column and
  // gives a missing layer.
  const Case cases[] = {{u"shape", 0}, {u"GEOM", QO_LAYER_NOEXIST}};
  for (const Case& c : cases) {
    odbc_.expect(" SELECT COUNT(*)  FROM dbc.TablesVX v  WHERE v.TableKind = 'V'  AND v.DatabaseName = ?  AND "
                 "v.TableName = ? ");
    odbc_.binds({"GIS", "PARCELS"});
    odbc_.row({"0"});
    odbc_.expect("SELECT * FROM GIS.PARCELS");
    odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc_.column("SHAPE", SQL_LONGVARCHAR, 64000, 0, true);
    odbc_.expect(kFlagsProbe15);
    odbc_.row({"16", "0"});
    odbc_.expect(" SELECT    ColumnName AS column_name ,    DefaultValue AS default_value,    IdColType AS idcol_type  "
                 "FROM dbc.ColumnsVX  WHERE DatabaseName = ?  AND TableName = ? ");
    odbc_.binds({"GIS", "PARCELS"});
    // The layer carries the request, meaning owner, table and column, and the answer arrives
    // through found. On a refusal found stays null, as checked below.
    QO_LAYER layer{};
    std::memcpy(layer.owner, u"GIS", 4 * sizeof(VYRWCHAR));
    std::memcpy(layer.table_name, u"PARCELS", 8 * sizeof(VYRWCHAR));
    std::memcpy(layer.spatial_column, c.column, (std::char_traits<char16_t>::length(c.column) + 1) * sizeof(VYRWCHAR));
    QO_LAYER* found = nullptr;
    EXPECT_EQ(vyr::teradata::db_layer_get_info(inst_, nullptr, 0, &found, &layer), c.want) << N(c.column);
    EXPECT_EQ(found != nullptr, c.want == 0);
  }
  QO_LAYER* found = nullptr;
  // Without a layer to name the table there is nothing to look up, and the call is not supported
  // in that form.
  EXPECT_EQ(vyr::teradata::db_layer_get_info(inst_, nullptr, 0, &found, nullptr), QO_FUNCTION_NOT_SUPPORTED);
}

// The light builds' walk of DB_table_get_shape_type, over a probe that records what it is
// handed: the table's owner is the user's, else the connection's; what the parser refuses
// goes back with the answers at "none"; the probe's dimension is the shape flags.
std::u16string walk_default_owner, walk_owner, walk_table, walk_column;
// The test sets this before each call to choose whether the parser below accepts the name or
// refuses it.
int walk_parse_rc = 0;

// The owner and table are written even when the return code is a refusal. The walk must therefore
// go by the code and not by whether the buffers are filled.
int walk_parse(DB_INSTANCE*, const VYRWCHAR* name, const VYRWCHAR* default_owner, VYRWCHAR* database, VYRWCHAR* owner,
               VYRWCHAR* table) {
  walk_default_owner = default_owner;
  EXPECT_EQ(database, nullptr);
  vyr::core::wcopy(owner, 33, default_owner);
  vyr::core::wcopy(table, 161, name);
  return walk_parse_rc;
}

// The fixed answers, type 8, SRID 4326 and 0x10000, differ from the "none" values, so the test can
// see whether the probe was reached.
int walk_properties(DB_INSTANCE*, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                    int32_t* shape_type, int32_t* srid, int32_t* dimension) {
  walk_owner = owner, walk_table = table, walk_column = column;
  *shape_type = 8, *srid = 4326, *dimension = 0x10000;
  return 0;
}

TEST(TdShapeTypeWalk, OwnerDefaultsParserRefusalsAndTheProbesAnswers) {
  // The first member is the SRID to report when there is none, so the refused case expects -999
  // and not 0.
  const vyr::light::TableShapeProbe probe{-999, walk_parse, walk_properties};
  DB_INSTANCE inst{};
  vyr::core::wcopy(inst.current_user, LIGHT_NAME_LEN, u"EDITOR1");
  struct Case {
    const VYRWCHAR* user;
    int parse_rc;
    int rc;
    const char16_t* default_owner;
    int32_t shape_type, srid, flags;
  } cases[] = {
      {u"GIS", 0, 0, u"GIS", 8, 4326, 0x10000},
      {nullptr, 0, 0, u"EDITOR1", 8, 4326, 0x10000},
      {nullptr, QO_NAME_TOO_LONG, QO_NAME_TOO_LONG, u"EDITOR1", 0, -999, 0},
  };
  for (const Case& c : cases) {
    walk_parse_rc = c.parse_rc;
    // The recorders are globals and keep their text between passes. Clearing this one makes an
    // empty owner mean that the probe was not called.
    walk_owner.clear();
    ShapeAnswer a;
    // An old error is planted here, so the zero checked after the call shows that it was cleared,
    // even when the parser refuses the name.
    inst.common.xerr.code = QO_DB_IO_ERROR;
    EXPECT_EQ(vyr::light::db_table_shape_type_with(&inst, c.user, u"PARCELS", u"SHAPE", &a.shape_type, &a.srid,
                                                   &a.cs_kind, &a.flags, &a.dims, a.env, a.env2, probe),
              c.rc);
    EXPECT_EQ(walk_default_owner, c.default_owner);
    a.expect(c.shape_type, c.srid, c.flags);
    EXPECT_EQ(inst.common.xerr.code, 0) << "the last error is cleared first";
    if (c.rc == 0) {
      EXPECT_EQ(walk_owner, c.default_owner);
      EXPECT_EQ(walk_table, u"PARCELS");
      EXPECT_EQ(walk_column, u"SHAPE");
    } else {
      EXPECT_TRUE(walk_owner.empty()) << "no probe after a refused name";
    }
  }
  // One variable stands in for all five integer outputs, since only the return code is looked at
  // here.
  int32_t v = 0;
  double env[4] = {};
  // Each pass nulls one required pointer: the instance, then the table, then the column. The user
  // stays null throughout, which is allowed, as the cases above show.
  for (int missing = 0; missing < 3; ++missing) {
    walk_default_owner.clear();
    EXPECT_EQ(vyr::light::db_table_shape_type_with(missing == 0 ? nullptr : &inst, nullptr,
                                                   missing == 1 ? nullptr : u"PARCELS",
                                                   missing == 2 ? nullptr : u"SHAPE", &v, &v, &v, &v, &v, env, env,
                                                   probe),
              QO_INVALID_POINTER);
    // The recorder was cleared before the call, so an empty one means that the pointers are
    // checked before the parser is asked.
    EXPECT_TRUE(walk_default_owner.empty());
  }
}

}  // namespace
