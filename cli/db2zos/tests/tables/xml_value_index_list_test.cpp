// A table's XML value indexes on z/OS, read from SYSIBM's indexes, keys and key targets
// with the database, the table's own owner, the table and the column bound; copied onto
// another table with z/OS's key types, the pattern a literal.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "tables/db2_xml_pattern_indexes.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// Ends in an open AND, so it is no statement by itself: either the column condition and kTail
// follow it, or kTail alone.
constexpr const char* kHead =
    "SELECT RTRIM(idc.colname), RTRIM(idx.creator), RTRIM(idx.name), RTRIM(tidx.typename), tidx.length, "
    "tidx.derived_from FROM sysibm.sysindexes idx, sysibm.syskeys idc, sysibm.syskeytargets tidx WHERE idx.dbname = ? "
    "AND idx.tbcreator = ? AND idx.tbname = ? AND idx.creator = idc.ixcreator AND idx.name = idc.ixname AND "
    "(idx.ix_extension_type = 'V') AND tidx.ixschema = idx.creator AND tidx.ixname = idx.name AND ";
constexpr const char* kTail =
    "(RTRIM(tidx.typename) = 'VARCHAR' OR RTRIM(tidx.typename) = 'DECFLOAT') ORDER BY idx.name, idc.colseq";

class Db2ZosXmlValueIndexList : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("GIS", u"gis"); }
  // The number of binds chooses the statement. Three (database, owner, table) leave the column
  // condition out; a fourth is the column name and puts the condition between head and tail, where
  // its marker comes last.
  void expect_list(const std::vector<std::string>& binds, const std::vector<std::vector<const char*>>& rows) {
    const std::string column = binds.size() > 3 ? "(idc.colname) = ? AND " : "";
    scripted_db2().expect((std::string(kHead) + column + kTail).c_str());
    scripted_db2().binds(binds);
    // The six result columns stand in the order of the SELECT list, and each row must give its
    // values in that order.
    for (const char* c : {"COLNAME", "CREATOR", "NAME", "TYPENAME"}) scripted_db2().column(c, SQL_VARCHAR, 128, 0, true);
    scripted_db2().column("LENGTH", SQL_INTEGER, 10, 0, true);
    scripted_db2().column("DERIVED_FROM", SQL_VARCHAR, 4000, 0, true);
    for (const auto& r : rows) scripted_db2().row(r);
  }
};

TEST_F(Db2ZosXmlValueIndexList, AnIndexIsReadUnderTheTablesOwnerAndOneColumnWhenAsked) {
  struct Case {
    const char16_t* table;
    const char16_t* column;
    std::vector<std::string> binds;
  };
  // A qualified name binds its own owner, ANN, and an unqualified one the connected user, GIS.
  const Case cases[] = {
      {u"ann.docs", nullptr, {"GISDB", "ANN", "DOCS"}},
      {u"docs", u"DOC", {"GISDB", "GIS", "DOCS", "DOC"}},
  };
  for (const Case& c : cases) {
    // The same row answers both cases. In the second the table's owner is GIS but the index's
    // creator is ANN, so the schema checked below must come from the row and not from the table's
    // name.
    expect_list(c.binds, {{"DOC", "ANN", "XIDX1", "VARCHAR", "100", "/a/b"}});
    std::vector<vyr::db2::Db2XmlPatternIndex> out;
    ASSERT_EQ(vyr::db2::db_table_get_xml_pattern_indexes(inst_, c.table, c.column, &out), 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].schema, u"ANN");
    EXPECT_EQ(out[0].name, u"XIDX1");
    EXPECT_EQ(out[0].data_type, u"VARCHAR");
    EXPECT_EQ(out[0].length, 100);
    EXPECT_EQ(out[0].pattern, u"/a/b");
    EXPECT_TRUE(out[0].type_model.empty() && out[0].hashed.empty()) << "z/OS keeps neither";
  }
}

// The head of the statement is accepted and then fails, so the DBMS's -204 reaches the caller as
// QO_DB_IO_ERROR.
TEST_F(Db2ZosXmlValueIndexList, AFailedReadIsAnIoErrorWithNoIndexes) {
  expect_list({"GISDB", "GIS", "DOCS"}, {});
  scripted_db2().fail("42S02", -204, "SYSKEYTARGETS is an undefined name");
  std::vector<vyr::db2::Db2XmlPatternIndex> out;
  EXPECT_EQ(vyr::db2::db_table_get_xml_pattern_indexes(inst_, u"docs", nullptr, &out), QO_DB_IO_ERROR);
  EXPECT_TRUE(out.empty());
}

// Both indexes are read by one statement before the first CREATE INDEX. The VARCHAR key keeps its
// length of 100, while the 16 read for DECFLOAT is not written. The quotes in the pattern are
// doubled, as it becomes an SQL literal: 'v' turns into ''v''. Each new name is the old one with
// _a added.
TEST_F(Db2ZosXmlValueIndexList, EachIndexIsCopiedInItsZosKeyType) {
  expect_list({"GISDB", "GIS", "DOCS"}, {{"DOC", "GIS", "XIDX1", "VARCHAR", "100", "/a[@k='v']"},
                                         {"DOC", "GIS", "XIDX2", "DECFLOAT", "16", "/a/d"}});
  scripted_db2().expect(
      "CREATE INDEX XIDX1_a on GIS.DOCS_H (DOC) generate key using xmlpattern '/a[@k=''v'']'  as sql VARCHAR(100) ");
  scripted_db2().expect("CREATE INDEX XIDX2_a on GIS.DOCS_H (DOC) generate key using xmlpattern '/a/d'  as sql DECFLOAT ");
  EXPECT_EQ(vyr::db2::db_table_duplicate_xml_indexes(inst_, u"docs", u"GIS.DOCS_H", 1), 0);
}

}  // namespace
