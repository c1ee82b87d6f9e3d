// Object names and spatial-filter texts of the Teradata build: parsing with the default
// owner and the case rule (quoted parts keep their case), the guard every name passes
// before it reaches SQL, and the exact predicate texts by search method and DBMS version.
#include <string>

#include "../td_scripted.h"
#include "catalog/td_names.h"
#include "vyr/light/testing/long_names.h"

namespace {

using namespace vyr::teradata;

using TdNames = tdtest::Scripted;

TEST_F(TdNames, TableNamesSplitWithTheDefaultOwnerAndTheCaseRule) {
  open_ready();
  struct Case {
    std::string name, owner, table;
  };
  const Case cases[] = {
      {"abc", "SCOTT", "ABC"},
      {"\"Mixed\".abc", "\"Mixed\"", "ABC"},
      // A quoted table keeps its case: "MIXED" would be another object.
      {"own.\"Mixed\"", "OWN", "\"Mixed\""},
      {"\"a.b\".tab", "\"a.b\"", "TAB"},
  };
  for (const Case& c : cases) {
    VYRWCHAR database[32] = {u'x'}, owner[TD_OWNER_LEN] = {}, table[TD_TABLE_LEN] = {};
    ASSERT_EQ(db_parse_table_name(inst_, tdtest::W(c.name).c_str(), u"SCOTT", database, owner, table), 0) << c.name;
    EXPECT_EQ(tdtest::N(database), "") << c.name;
    EXPECT_EQ(tdtest::N(owner), c.owner) << c.name;
    EXPECT_EQ(tdtest::N(table), c.table) << c.name;
  }
  // The export takes the connection's user as the default owner.
  VYRWCHAR database[32] = {}, owner[TD_OWNER_LEN] = {}, table[TD_TABLE_LEN] = {};
  ASSERT_EQ(DB_table_parse_name(inst_, u"parcels", database, owner, table), 0);
  EXPECT_EQ(tdtest::N(owner), "EDITOR1");
  EXPECT_EQ(tdtest::N(table), "PARCELS");
}

// Names too long for their parts are refused, not cut; so is an aggregate text over 263
// characters, which a cut would leave without its closing bracket.
TEST_F(TdNames, LongNamesAreRefusedNotCut) {
  open_ready();
  lighttest::expect_long_names_refused(inst_);
  const std::u16string column = lighttest::chars(31, u'o') + u"." + lighttest::chars(159, u't') + u"." +
                                lighttest::chars(31, u'c');  // 223 characters
  struct Case {
    size_t function;  // the function name's length
    int rc;
  };
  for (const Case& c : {Case{38, 0}, Case{39, QO_NAME_TOO_LONG}}) {
    const std::u16string text = lighttest::chars(c.function, u'F') + u"(" + column + u")";
    VYRWCHAR database[32] = {}, owner[64] = {u'x'}, table[256] = {u'x'}, column_out[64] = {u'x'},
             function[512] = {};
    EXPECT_EQ(
        db_parse_column_with_aggregate(inst_, text.c_str(), u"SCOTT", database, owner, table, column_out, function),
        c.rc)
        << text.size();
    EXPECT_EQ(std::u16string(function).size(), c.rc ? 0 : c.function) << text.size();
    EXPECT_EQ(std::u16string(column_out).size(), c.rc ? 0 : 31u) << text.size();
    EXPECT_EQ(std::u16string(table).size(), c.rc ? 0 : 159u) << text.size();
  }
}

TEST_F(TdNames, ColumnNamesAndAggregates) {
  open_ready();
  struct Case {
    std::string text, function, owner, table, column;
  };
  const Case cases[] = {
      {"col", "", "", "", "COL"},
      {"tab.col", "", "SCOTT", "TAB", "COL"},
      {"a.b.c.col", "", "A.B", "C", "COL"},
      {"MAX(own.tab.col)", "MAX", "OWN", "TAB", "COL"},
      {"COUNT(*)", "COUNT", "", "", "*"},
      {"\"Own\".tab.\"Shape\"", "", "\"Own\"", "TAB", "\"Shape\""},
  };
  for (const Case& c : cases) {
    VYRWCHAR database[32] = {}, owner[TD_OWNER_LEN] = {}, table[TD_TABLE_LEN] = {}, column[TD_COLUMN_LEN] = {},
             function[TD_AGGREGATE_TEXT_LEN + 1] = {};
    const std::u16string text = tdtest::W(c.text);
    ASSERT_EQ(db_parse_column_with_aggregate(inst_, text.c_str(), u"SCOTT", database, owner, table, column, function), 0)
        << c.text;
    EXPECT_EQ(tdtest::N(function), c.function) << c.text;
    EXPECT_EQ(tdtest::N(owner), c.owner) << c.text;
    EXPECT_EQ(tdtest::N(table), c.table) << c.text;
    EXPECT_EQ(tdtest::N(column), c.column) << c.text;
  }
  // The current user's own names come back without an owner, whatever case was given.
  for (const char16_t* text : {u"EDITOR1.TAB.COL", u"editor1.tab.col"}) {
    VYRWCHAR database[32] = {}, owner[TD_OWNER_LEN] = {}, table[TD_TABLE_LEN] = {}, column[TD_COLUMN_LEN] = {};
    ASSERT_EQ(DB_column_parse_name_no_user(inst_, text, database, owner, table, column), 0);
    EXPECT_EQ(tdtest::N(owner), "") << tdtest::N(text);
    EXPECT_EQ(tdtest::N(table), "TAB") << tdtest::N(text);
  }
  VYRWCHAR database[32] = {}, owner[TD_OWNER_LEN] = {}, table[TD_TABLE_LEN] = {}, column[TD_COLUMN_LEN] = {};
  ASSERT_EQ(DB_column_parse_name(inst_, u"gis.tab.col", database, owner, table, column), 0);
  EXPECT_EQ(tdtest::N(owner), "GIS");
  // "T.C" names the column of T only under the default owner passed in.
  EXPECT_EQ(db_equal_column_names(inst_, u"T.C", u"SCOTT", nullptr, u"SCOTT", u"T", u"C"), 1);
  EXPECT_EQ(db_equal_column_names(inst_, u"T.C", u"SCOTT", nullptr, u"GIS", u"T", u"C"), 0);
  EXPECT_EQ(db_equal_column_names(inst_, u"C", u"SCOTT", nullptr, u"GIS", u"T", u"C"), 1);
  EXPECT_EQ(db_equal_column_names(inst_, u"T.D", u"SCOTT", nullptr, u"SCOTT", u"T", u"C"), 0);
}

TEST(TdNameGuard, OnlyNamesReachSql) {
  struct Case {
    const char16_t* name;
    int rc;
  };
  const Case cases[] = {
      {u"shape", 0},
      {u"p.shape", 0},
      {u"own.tab.shape", 0},
      {u"\"Mixed Case\".shape", 0},
      {u"\"with \"\"quote\"\"\"", 0},
      {u"$col#1", 0},
      {u"", QO_INVALID_NAME},
      {u"shape) OR (1=1", QO_INVALID_NAME},
      {u"shape--", QO_INVALID_NAME},
      {u"a..b", QO_INVALID_NAME},
      {u"1abc", QO_INVALID_NAME},
      {u"\"open", QO_INVALID_NAME},
      {u"\"bad\"quote\"", QO_INVALID_NAME},
      {u"\"\"", QO_INVALID_NAME},
      {u"shape ", QO_INVALID_NAME},
  };
  for (const Case& c : cases) EXPECT_EQ(light_check_sql_name(c.name), c.rc) << tdtest::N(c.name);
}

// A name part bound into a catalogue query: the catalogue keeps a quoted name without
// its quotes (a doubled inner quote is one), any other part as the parser folded it.
TEST(TdNameGuard, CatalogueFormOfANamePart) {
  struct Case {
    const char16_t* part;
    const char* catalogue;
  } cases[] = {
      {u"ROADS", "ROADS"},
      {u"\"Roads x\"", "Roads x"},
      {u"\"say \"\"hi\"\"\"", "say \"hi\""},
      {u"\"\"", ""},
      {u"", ""},
  };
  for (const Case& c : cases) {
    VYRWCHAR out[32] = {u'x', 0};
    light_catalogue_name(c.part, out, 32);
    EXPECT_EQ(tdtest::N(out), c.catalogue) << tdtest::N(c.part);
  }
  VYRWCHAR small[4] = {};
  light_catalogue_name(u"\"abcdef\"", small, 4);
  EXPECT_EQ(tdtest::N(small), "abc") << "cut to the capacity, terminated";
}

TEST(TdNameGuard, MakeNameJoinsOwnerAndTable) {
  VYRWCHAR out[64] = {u'x', 0};
  EXPECT_EQ(DB_table_make_name(u"db", u"GIS", u"ROADS", out), 0);
  EXPECT_EQ(tdtest::N(out), "GIS.ROADS") << "no database part in a light build";
  EXPECT_EQ(DB_table_make_name(nullptr, u"", u"ROADS", out), 0);
  EXPECT_EQ(tdtest::N(out), "ROADS");
  out[0] = u'k', out[1] = 0;
  EXPECT_EQ(DB_table_make_name(nullptr, u"GIS", nullptr, out), 0);
  EXPECT_EQ(tdtest::N(out), "k") << "nothing written without a table";
}

using TdSpatialFilter = tdtest::Scripted;

TEST_F(TdSpatialFilter, TextsByMethodAndVersion) {
  open_ready();
  struct Case {
    int major, minor, release, method;
    const char16_t* matrix;
    const char* text;
  };
  const Case cases[] = {
      {14, 10, 206, 0, nullptr, "(COL.MBR_Filter(NEW ST_Geometry(?,?) ) ) = 1"},
      {15, 0, 0, 0, nullptr, "(COL.MBR_Filter(NEW ST_Geometry(?,?) ) ) = 1"},
      {14, 10, 205, 0, nullptr, "(COL.ST_MBR().Intersects(NEW ST_Geometry(?,?) .ST_MBR()) ) = 1"},
      {13, 99, 999, 0, nullptr, "(COL.ST_MBR().Intersects(NEW ST_Geometry(?,?) .ST_MBR()) ) = 1"},
      {15, 10, 0, 2, nullptr, "(COL.ST_Intersects(NEW ST_Geometry(?,?) ) ) = 1"},
      {15, 10, 0, 3, nullptr, "(COL.ST_Touches(NEW ST_Geometry(?,?) ) ) = 1"},
      {15, 10, 0, 4, nullptr, "(COL.ST_Overlaps(NEW ST_Geometry(?,?) ) ) = 1"},
      {15, 10, 0, 5, nullptr, "(COL.ST_Crosses(NEW ST_Geometry(?,?) ) ) = 1"},
      {15, 10, 0, 6, u"T*F**F***", "(COL.ST_Contains(NEW ST_Geometry(?,?) ) ) = 1"},
      {15, 10, 0, 7, nullptr, "(COL.ST_Within(NEW ST_Geometry(?,?) ) ) = 1"},
      {15, 10, 0, 8, u"T*F**F***", "(COL.ST_Relate(NEW ST_Geometry(?,?) , 'T*F**F***') ) = 1"},
  };
  for (const Case& c : cases) {
    inst_->dbms_major = c.major, inst_->dbms_minor = c.minor, inst_->dbms_release = c.release;
    VYRWCHAR out[DB_TEXT_OUT_LEN];
    ASSERT_EQ(DB_connection_get_spatial_filter_sql(inst_, u"COL", 10, c.method, c.matrix, out), 0) << c.text;
    EXPECT_EQ(tdtest::N(out), c.text);
  }
  // A table alias with its column passes through as written.
  VYRWCHAR out[DB_TEXT_OUT_LEN];
  ASSERT_EQ(DB_connection_get_spatial_filter_sql(inst_, u"p.shape", 10, 2, nullptr, out), 0);
  EXPECT_EQ(tdtest::N(out), "(p.shape.ST_Intersects(NEW ST_Geometry(?,?) ) ) = 1");
}

TEST_F(TdSpatialFilter, RefusalsLeaveTheTextEmpty) {
  open_ready();
  struct Case {
    const char16_t* column;
    int kind, method;
    const char16_t* matrix;
    int rc;
  };
  const std::u16string too_long(260, u'c');
  const Case cases[] = {
      {u"COL", 12, 2, nullptr, QO_INVALID_PARAM_VALUE},  // another DBMS's storage kind
      {u"COL", 10, 1, nullptr, QO_OPERATION_NOT_AVAILABLE},
      {u"COL", 10, 9, nullptr, QO_INVALID_PARAM_VALUE},
      {u"COL", 10, -1, nullptr, QO_INVALID_PARAM_VALUE},
      // The column and the matrix are written into the text: only a name and a matrix.
      {u"COL) = 1 OR (1", 10, 2, nullptr, QO_INVALID_NAME},
      {u"COL", 10, 8, u"T*F**F***') = 1 OR ('1", QO_INVALID_PARAM_VALUE},
      {u"COL", 10, 8, u"T*F", QO_INVALID_PARAM_VALUE},
      {u"COL", 10, 8, nullptr, QO_INVALID_PARAM_VALUE},
      {too_long.c_str(), 10, 2, nullptr, QO_NAME_TOO_LONG},
  };
  for (const Case& c : cases) {
    VYRWCHAR out[DB_TEXT_OUT_LEN] = {u'x', 0};
    EXPECT_EQ(DB_connection_get_spatial_filter_sql(inst_, c.column, c.kind, c.method, c.matrix, out), c.rc)
        << tdtest::N(c.column) << " " << c.method;
    EXPECT_EQ(tdtest::N(out), "") << tdtest::N(c.column) << " " << c.method;
  }
}

}  // namespace
