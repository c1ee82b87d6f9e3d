// A binary layer's search statement as goldens from one query fixture: the fetch kinds
// 3, 4, 10 and 11, one to three grid levels, the base layer's index names, search method
// 1, the base filter, the ORDER BY rewrite; every text through the Oracle grammar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream/ora_grid_search.h"
#include "stream/ora_search_sql.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "../ora_grammar_check.h"

namespace {

using namespace vyr::ora;

class OraSearchSqlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    l.layer_id = 12;
    l.eflags = 0x1000000 | 0x10;
    l.gsize1 = 100;
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    q.layer = &l;
    q.storage = 0x1000000;
    q.select_text = u"SELECT ROADS.NAME,ROADS.CODE";
    q.from_text = u"FROM GIS.ROADS";
    q.tables = {u"ROADS"};
  }
  std::string build(int32_t* markers = nullptr) {
    std::u16string sql;
    int32_t m = 0;
    EXPECT_EQ(db_spatial_search_build_sql(q, &sql, &m), 0);
    if (markers) *markers = m;
    built.push_back(vyr::core::narrow(sql));
    return built.back();
  }
  static std::string condition(int32_t levels) {
    int32_t m = 0;
    return vyr::core::narrow(S_add_grid_condition(levels, &m));
  }
  void TearDown() override {
    std::string all, why;
    for (const std::string& s : built) all += s + "\n";
    if (!all.empty()) EXPECT_TRUE(vyr::ora::testing::oracle_grammar_accepts(all, &why)) << why;
  }
  QO_LAYER l{};
  OraSearchQuery q;
  std::vector<std::string> built;
};

TEST_F(OraSearchSqlTest, ShapesAloneOnOneLevel) {
  int32_t markers = 0;
  const std::string c = condition(1);
  EXPECT_EQ(c.size(), 178u);
  EXPECT_EQ(build(&markers),
            "SELECT /*+ INDEX(SHAPE F12_UK1) */ S_.eminx,S_.eminy,S_.emaxx,S_.emaxy ,SHAPE.fid,SHAPE.numofpts,"
            "SHAPE.entity,SHAPE.points,SHAPE.rowid  FROM (SELECT  /*+ INDEX(SP_ S12_IX1) */ DISTINCT sp_fid, eminx, "
            "eminy, emaxx, emaxy FROM GIS.S12 SP_  WHERE " +
                c + ") S_, GIS.F12 SHAPE  WHERE S_.sp_fid = SHAPE.fid");
  EXPECT_EQ(markers, 4);
}

TEST_F(OraSearchSqlTest, AttributesOnTwoLevelsWithTheQuerysCondition) {
  q.fetch_kind = 4;
  q.fetches_attributes = true;
  q.where_text = u"WHERE (ROADS.CODE > 3)";
  l.gsize2 = 1000;
  int32_t markers = 0;
  EXPECT_EQ(build(&markers),
            "SELECT /*+ LEADING INDEX(S_ S12_IX1) INDEX(SHAPE F12_UK1) INDEX(ROADS A12_IX1) */ ROADS.NAME,ROADS.CODE,"
            "S_.eminx,S_.eminy,S_.emaxx,S_.emaxy ,SHAPE.fid,SHAPE.numofpts,SHAPE.entity,SHAPE.points,SHAPE.rowid  "
            "FROM (SELECT  /*+ INDEX(SP_ S12_IX1) */ DISTINCT sp_fid, eminx, eminy, emaxx, emaxy FROM GIS.S12 SP_  WHERE " +
                condition(2) +
                ") S_ , GIS.ROADS, GIS.F12 SHAPE  WHERE S_.sp_fid = SHAPE.fid AND S_.sp_fid =GIS.ROADS.SHAPE AND "
                "(ROADS.CODE > 3)");
  EXPECT_EQ(markers, 8);
  EXPECT_NE(built.back().find(":9 AND SP_.eminy <= :10 AND SP_.emaxx >= :11 AND SP_.emaxy >= :12"), std::string::npos);
  l.gsize3 = 10000;
  build(&markers);
  EXPECT_EQ(markers, 12);
  EXPECT_NE(built.back().find(":13 AND SP_.eminy <= :14 AND SP_.emaxx >= :15 AND SP_.emaxy >= :16"), std::string::npos);
}

// A layer on its base layer's index objects names them by the base layer; its tables
// keep its own id.
TEST_F(OraSearchSqlTest, BaseLayersIndexNames) {
  q.fetch_kind = 4;
  l.layer_id = 9;
  l.eflags |= 0x20000000;
  l.base_layer_id = 7;
  const std::string s = build();
  for (const char* n : {"INDEX(S_ S7_IX1)", "INDEX(SHAPE F7_UK1)", "INDEX(ROADS A7_IX1)", "INDEX(SP_ S7_IX1)",
                        "FROM GIS.S9 SP_", ", GIS.F9 SHAPE"})
    EXPECT_NE(s.find(n), std::string::npos) << n;
}

// Points alone: the index row carries the point, the feature table is never named.
TEST_F(OraSearchSqlTest, PointsNeverReadTheFeatureTable) {
  l.eflags = 0x1000000 | 0x2;
  q.fetch_kind = 11;
  const std::string with = build();
  EXPECT_EQ(with,
            "SELECT  /*+ INDEX(SP_ S12_IX1) */ ROADS.NAME,ROADS.CODE,sp_fid, emaxx, emaxy FROM (SELECT  /*+ INDEX(SP_ "
            "S12_IX1) */ DISTINCT sp_fid, emaxx, emaxy FROM GIS.S12 SP_  WHERE " +
                condition(1) + ") S_ , GIS.ROADS WHERE S_.sp_fid = GIS.ROADS.SHAPE");
  q.fetch_kind = 10;
  const std::string alone = build();
  EXPECT_EQ(alone, "SELECT  /*+ INDEX(SP_ S12_IX1) */  DISTINCT sp_fid, emaxx, emaxy FROM GIS.S12 SP_  WHERE " + condition(1));
  for (const std::string& s : {with, alone}) EXPECT_EQ(s.find("F12"), std::string::npos);
}

// Search method 1: each feature once at its first cell, in cell order; the base filter
// keeps the rows the business table still references.
TEST_F(OraSearchSqlTest, CellOrderAndBaseFilter) {
  q.envelope_order = true;
  const std::string s = build();
  EXPECT_NE(s.find(" sp_fid, eminx, eminy, emaxx, emaxy, gx, gy, row_number()  over (partition by sp_fid order by "
                   "gx,gy) rn FROM GIS.S12 SP_"),
            std::string::npos);
  const std::string tail = "WHERE S_.sp_fid = SHAPE.fid AND s_.rn =1   order by s_.gx, s_.gy ";
  EXPECT_EQ(s.substr(s.size() - tail.size()), tail);
  q.envelope_order = false;
  q.base_filter = true;
  const std::string b = build();
  EXPECT_NE(b.find("FROM GIS.S12 SP_ , GIS.ROADS B_  WHERE "), std::string::npos);
  EXPECT_NE(b.find(" AND SP_.sp_fid = B_.SHAPE) S_, GIS.F12 SHAPE , GIS.ROADS B_  WHERE S_.sp_fid = SHAPE.fid AND "
                   "SHAPE.fid = B_.SHAPE"),
            std::string::npos);
}

// An order on the shape column orders by the feature id of the table it aliases.
TEST_F(OraSearchSqlTest, OrderOnTheShapeColumnIsAnOrderOnTheFeatureId) {
  q.order_by_text = u"ORDER BY shape desc, SHAPE_LEN";
  const std::string s = build();
  EXPECT_EQ(s.substr(s.find(" ORDER BY")), " ORDER BY SHAPE.fid DESC, SHAPE_LEN") << "whole names only";
  EXPECT_EQ(vyr::core::narrow(S_rewrite_order_by_shape_column(u"order by shape.fid, shape", u"SHAPE")),
            "ORDER BY SHAPE.FID, SHAPE.fid");
}

// The query's joins stand for its table list after the index's candidates; the document
// tables of an XML query follow the table they belong to, or the whole join list.
TEST_F(OraSearchSqlTest, JoinsAndDocumentTablesInTheTableList) {
  q.select_text = u"SELECT ROADS.NAME,TOWNS.NAME";
  q.tables = {u"ROADS", u"GIS.TOWNS"};
  const OraQueryJoin inner{2, u"ROADS", 1, u"", u"ON ROADS.TOWN = TOWNS.ID", 2, u"GIS.TOWNS"};
  const struct Case {
    const char* what;
    int32_t kind;
    std::vector<OraQueryJoin> joins;
    std::vector<OraSearchXmlTables> xml;
    std::string tables;  // what stands between the candidates and the rest
  } cases[] = {
      {"plain tables", 4, {}, {}, "GIS.ROADS,  GIS.TOWNS"},
      {"an inner join", 4, {inner}, {}, " GIS.ROADS INNER JOIN  GIS.TOWNS ON ROADS.TOWN = TOWNS.ID"},
      {"an outer join and a join listing its tables",
       4,
       {{2, u"ROADS", 2, u"", u"ON ROADS.TOWN = TOWNS.ID", 2, u"GIS.TOWNS"},
        {1, u"(SELECT ID FROM GIS.RIVERS) R", 0, u"", u"ON nothing", 2, u"GIS.LAKES"}},
       {},
       " GIS.ROADS LEFT OUTER JOIN  GIS.TOWNS ON ROADS.TOWN = TOWNS.ID, (SELECT ID FROM "
       "GIS.RIVERS) R, GIS.LAKES"},
      {"a cross join writes no condition", 11, {{2, u"ROADS", 5, u"", u"ON ROADS.TOWN = TOWNS.ID", 2, u"GIS.TOWNS"}}, {},
       " GIS.ROADS CROSS JOIN  GIS.TOWNS"},
      {"document tables after their table",
       4,
       {},
       {{{u"GIS.vyr_xml_doc3"}, false}, {{u"GIS.vyr_xml_doc5", u"GIS.VYR_LF_DATA7 XLF_5"}, false}},
       "GIS.ROADS,GIS.vyr_xml_doc3,  GIS.TOWNS,GIS.vyr_xml_doc5,GIS.VYR_LF_DATA7 XLF_5"},
      {"document tables after the joins",
       11,
       {inner},
       {{{u"GIS.vyr_xml_doc3"}, false}, {{u"GIS.vyr_xml_doc5"}, false}},
       " GIS.ROADS INNER JOIN  GIS.TOWNS ON ROADS.TOWN = TOWNS.ID,GIS.vyr_xml_doc3,GIS.vyr_xml_doc5"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    q.fetch_kind = k.kind;
    q.joins = k.joins;
    q.xml_tables = k.xml;
    const std::string s = build();
    const std::string head = ") S_ , ";
    const std::string tail = k.kind == 4 ? ", GIS.F12 SHAPE  WHERE " : " WHERE S_.sp_fid = GIS.ROADS.SHAPE";
    const size_t from = s.find(head), to = s.find(tail);
    ASSERT_NE(from, std::string::npos) << s;
    ASSERT_NE(to, std::string::npos) << s;
    EXPECT_EQ(s.substr(from + head.size(), to - from - head.size()), k.tables) << s;
  }
}

// A state's read: the log-file ids of an XPath search as derived tables after the
// state's tables, and the document tables of the tables that are not multiversioned.
TEST_F(OraSearchSqlTest, AStatesReadJoinsLogFileIdsAndDocumentsOfPlainTables) {
  q.fetch_kind = 4;
  q.versioned = true;
  q.layer_alias = u"V__4";
  q.versioned_aliases = {u"V__4"};
  q.versioned_from = {u"(SELECT b.* FROM GIS.ROADS b) V__4"};
  q.tables = {u"ROADS", u"GIS.TOWNS"};
  q.xml_tables = {{{u"GIS.vyr_xml_doc3"}, true}, {{u"GIS.vyr_xml_doc5"}, false}};
  q.logfile_xpaths = {{u"GIS.VYR_LF_DATA7", 42, 3}, {u"GIS.VYR_LF_DATA8", 0, 9}};
  const std::string s = build();
  EXPECT_NE(s.find(" FROM (SELECT b.* FROM GIS.ROADS b) V__4, (SELECT vyr_row_id FROM GIS.VYR_LF_DATA7 WHERE "
                   "logfile_data_id = 42) XLF_3, GIS.F12 SHAPE ,GIS.vyr_xml_doc5 WHERE V__4.SHAPE = SHAPE.fid"),
            std::string::npos)
      << s;
  EXPECT_EQ(s.find("vyr_xml_doc3"), std::string::npos) << "a multiversioned table's read joins its documents";
  EXPECT_EQ(s.find("DATA8"), std::string::npos) << "a log file without a data id";
}

// A join's texts go into the statement only as balanced fragments.
TEST_F(OraSearchSqlTest, AJoinsTextThatIsNoFragmentIsRefused) {
  q.fetch_kind = 4;
  const OraQueryJoin bad[] = {
      {2, u"ROADS", 1, u"", u"ON ROADS.TOWN = TOWNS.ID) UNION SELECT (1", 2, u"GIS.TOWNS"},
      {2, u"ROADS", 1, u"/*+ x", u"ON ROADS.TOWN = TOWNS.ID", 2, u"GIS.TOWNS"},
      {1, u"(SELECT 'x FROM DUAL", 1, u"", u"ON 1 = 1", 2, u"GIS.TOWNS"},
      {2, u"ROADS", 1, u"", u"ON 1 = 1", 2, u"GIS.TOWNS; DROP TABLE X"},
  };
  for (const OraQueryJoin& j : bad) {
    q.joins = {j};
    std::u16string sql;
    int32_t m = 0;
    EXPECT_EQ(db_spatial_search_build_sql(q, &sql, &m), QO_SQL_SYNTAX_ERROR)
        << vyr::core::narrow(j.condition) << vyr::core::narrow(j.hint) << vyr::core::narrow(j.left);
  }
}

TEST_F(OraSearchSqlTest, Refusals) {
  std::u16string sql;
  int32_t m = 0;
  q.fetch_kind = 5;
  EXPECT_EQ(db_spatial_search_build_sql(q, &sql, &m), QO_INVALID_FETCH_KIND);
  q.fetch_kind = 3;
  q.storage = 0;
  EXPECT_EQ(db_spatial_search_build_sql(q, &sql, &m), QO_UNSUPPORTED_STORAGE);
  // A state's read without its FROM items is not built, whatever the storage.
  q.versioned = true;
  for (int32_t storage : {0x1000000, 0x4000000, 0x8000000}) {
    q.storage = storage;
    EXPECT_EQ(db_spatial_search_build_sql(q, &sql, &m), QO_OPERATION_NOT_AVAILABLE) << storage;
  }
}

// A state's read of an SDO_GEOMETRY or ST_Geometry layer: its FROM items carry the
// window filter in each branch, so the statement is the query's own items over them (the
// joins over the state's items, the log-file ids and the documents of the tables that are
// not multiversioned behind), with the client's condition and order; an ST_Geometry
// search in cell order drops the order, the type library's cells give it.
TEST_F(OraSearchSqlTest, AStatesReadOfANativeLayerIsTheQuerysOwnOverTheStatesItems) {
  const std::u16string view = u"(SELECT b.NAME FROM GIS.ROADS b WHERE mdsys.sdo_filter(b.SHAPE, W) = 'TRUE') V__4";
  const OraQueryJoin join{DB_JOIN_ITEM_TABLE, u"ROADS", DB_JOIN_INNER, u"", u"ON V__4.TOWN = TOWNS.ID",
                          DB_JOIN_ITEM_TABLE, u"GIS.TOWNS"};
  struct Case {
    const char* what;
    int32_t storage;
    std::u16string where, order;
    bool envelope_order, joined;
    std::vector<std::u16string> from, tables;
    std::u16string logfile;
    std::vector<OraSearchXmlTables> xml;
    std::vector<OraSearchLogfileXpath> xpaths;
    std::string sql;
  };
  const std::string head = "SELECT V__4.NAME, V__4.SHAPE FROM ";
  const std::string v = vyr::core::narrow(view);
  const std::vector<Case> cases = {
      {"SDO_GEOMETRY", 0x8000000, u"WHERE (NAME = 'A1')", u"ORDER BY NAME", false, false, {view}, {u"ROADS"}, u"", {},
       {}, head + v + " WHERE (NAME = 'A1') ORDER BY NAME"},
      {"ST_Geometry", 0x4000000, u"", u"ORDER BY NAME", false, false, {view}, {u"ROADS"}, u"", {}, {},
       head + v + " ORDER BY NAME"},
      {"ST_Geometry in cell order", 0x4000000, u"WHERE (NAME = 'A1')", u"ORDER BY NAME", true, false, {view},
       {u"ROADS"}, u"", {}, {}, head + v + " WHERE (NAME = 'A1')"},
      {"SDO_GEOMETRY in cell order keeps the order", 0x8000000, u"", u"ORDER BY NAME", true, false, {view},
       {u"ROADS"}, u"", {}, {}, head + v + " ORDER BY NAME"},
      {"another table", 0x8000000, u"", u"", false, false, {view, u"GIS.TOWNS"}, {u"ROADS", u"GIS.TOWNS"}, u"", {}, {},
       head + v + ", GIS.TOWNS"},
      {"a join over the state's items", 0x8000000, u"", u"", false, true, {view, u"GIS.TOWNS"},
       {u"ROADS", u"GIS.TOWNS"}, u"", {}, {}, head + v + " INNER JOIN  GIS.TOWNS ON V__4.TOWN = TOWNS.ID"},
      {"log file, XPath ids and documents", 0x4000000, u"WHERE (LF_.vyr_row_id = V__4.OBJECTID)", u"", false, false,
       {view, u"GIS.TOWNS"}, {u"ROADS", u"GIS.TOWNS"},
       u"(SELECT DISTINCT vyr_row_id FROM GIS.LOGS WHERE logfile_data_id = :lf_data_id ) LF_, ",
       {{{u"GIS.vyr_xml_doc3"}, true}, {{u"GIS.vyr_xml_doc5"}, false}}, {{u"GIS.VYR_LF_DATA7", 42, 3}},
       head + "(SELECT DISTINCT vyr_row_id FROM GIS.LOGS WHERE logfile_data_id = :lf_data_id ) LF_, " + v +
           ", GIS.TOWNS, (SELECT vyr_row_id FROM GIS.VYR_LF_DATA7 WHERE logfile_data_id = 42) XLF_3,GIS.vyr_xml_doc5"
           " WHERE (LF_.vyr_row_id = V__4.OBJECTID)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    q.storage = c.storage;
    q.type_owner = u"VYR";
    q.versioned = true;
    q.layer_alias = u"V__4";
    q.versioned_aliases = {u"V__4"};
    q.select_text = u"SELECT V__4.NAME, V__4.SHAPE";
    q.where_text = c.where;
    q.order_by_text = c.order;
    q.envelope_order = c.envelope_order;
    q.joins.clear();
    if (c.joined) q.joins = {join};
    q.versioned_from = c.from;
    q.tables = c.tables;
    q.logfile_subquery = c.logfile;
    q.xml_tables = c.xml;
    q.logfile_xpaths = c.xpaths;
    int32_t markers = -1;
    EXPECT_EQ(build(&markers), c.sql);
    EXPECT_EQ(markers, 0) << "the window's placeholders are named";
  }
}

}  // namespace
