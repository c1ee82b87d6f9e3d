// A table's XML pattern indexes on DB2: read from the catalogue under the table's own
// owner, and made again on another table with each key type, the pattern a literal.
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

// Checks that a table's XML pattern indexes are read from the DB2 catalogue and made again on
// another table. The duplication first runs the same catalogue select as the plain read, then
// sends one CREATE INDEX per row, in row order. expect_patterns scripts that select for both
// tests, so the CREATE statements must be expected after it.
constexpr const char* kPatterns =
    "SELECT RTRIM(idc.colname), RTRIM(tidx.indschema), RTRIM(tidx.indname), tidx.typemodel, RTRIM(tidx.datatype), "
    "tidx.hashed, tidx.length, tidx.pattern FROM syscat.indexes idx, syscat.indexcoluse idc, SYSCAT.INDEXXMLPATTERNS "
    "tidx WHERE idx.tabschema = ? AND idx.tabname = ? AND  idx.indschema = idc.indschema AND idx.indname = "
    "idc.indname AND (idx.indextype = 'XVIL') AND tidx.indname = idx.indname ORDER BY idx.indname, idc.colseq";

class Db2XmlPatternIndexes : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("GIS", u"gis"); }
  void expect_patterns(const char* owner, const std::vector<std::vector<const char*>>& rows) {
    scripted_db2().expect(kPatterns);
    // The owner is bound before the table, and the table is DOCS in each script.
    scripted_db2().binds({owner, "DOCS"});
    // Declared in the order of the select list, because the rows below give their values by
    // position.
    for (const char* c : {"COLNAME", "INDSCHEMA", "INDNAME", "TYPEMODEL", "DATATYPE", "HASHED"})
      scripted_db2().column(c, SQL_VARCHAR, 128, 0, true);
    scripted_db2().column("LENGTH", SQL_SMALLINT, 5, 0, true);
    scripted_db2().column("PATTERN", SQL_VARCHAR, 4000, 0, true);
    for (const auto& r : rows) scripted_db2().row(r);
  }
};

TEST_F(Db2XmlPatternIndexes, AnotherOwnersTableIsReadUnderItsOwner) {
  // The connection is GIS's, yet the owner bound is ANN, folded from the "ann" of the name given.
  expect_patterns("ANN", {{"DOC", "ANN", "XIDX1", "R", "VARCHAR", "N", "20", "/a/b"}});
  std::vector<vyr::db2::Db2XmlPatternIndex> out;
  ASSERT_EQ(vyr::db2::db_table_get_xml_pattern_indexes(inst_, u"ann.docs", nullptr, &out), 0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].name, u"XIDX1");
  EXPECT_EQ(out[0].length, 20);
}

TEST_F(Db2XmlPatternIndexes, EachIndexIsMadeAgainWithItsKeyType) {
  expect_patterns("GIS", {{"DOC", "GIS", "XIDX1", "R", "VARCHAR", "N", "20", "/a[@k='v']"},
                          {"DOC", "GIS", "XIDX2", "N", "VARCHAR", "Y", "0", "/a/c"},
                          {"DOC", "GIS", "XIDX3", "N", "DOUBLE", "N", "0", "/a/d"}});
  // Each new name is the old one with the row's position, from 0: XIDX1_0, XIDX2_1, XIDX3_2. The
  // quotes in /a[@k='v'] are doubled inside the literal. Type model "R" adds REJECT INVALID VALUES
  // and "N" adds nothing.
  scripted_db2().expect(
      "CREATE INDEX XIDX1_0 on GIS.DOCS_H (DOC) generate key using xmlpattern '/a[@k=''v'']'  as sql VARCHAR(20)  "
      "REJECT INVALID VALUES ");
  // A hashed VARCHAR is written with Hashed in place of a length, so the row's 0 does not appear;
  // DOUBLE takes neither.
  scripted_db2().expect("CREATE INDEX XIDX2_1 on GIS.DOCS_H (DOC) generate key using xmlpattern '/a/c'  as sql VARCHAR Hashed ");
  scripted_db2().expect("CREATE INDEX XIDX3_2 on GIS.DOCS_H (DOC) generate key using xmlpattern '/a/d'  as sql DOUBLE ");
  // Applies to the third CREATE; the first two have gone through by then, and DB2's -601 comes
  // back as QO_OBJECT_EXISTS.
  scripted_db2().fail("42710", -601, "exists");
  EXPECT_EQ(vyr::db2::db_table_duplicate_xml_indexes(inst_, u"docs", u"GIS.DOCS_H", 0), QO_OBJECT_EXISTS);
}

}  // namespace
