// The full-text population of an XML column over the scripted driver: which population
// each table's tracking asks for by server level, none where the index updates in the
// background, the index-values table first, the column's database made current for the
// work and current again after, and a database that cannot be used refused.
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "vyr/backend/xml.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::Scripted;

using MssXmlTextIndex = Scripted;

constexpr const char* kProperties =
    "SELECT OBJECTPROPERTY(id, 'TableFullTextChangeTrackingOn'),        OBJECTPROPERTY(id, "
    "'TableFullTextBackgroundUpdateIndexOn') FROM dbo.sysobjects WHERE name = ? AND uid = ";

void expect_properties(vyr::odbc::ScriptedOdbc& odbc, int32_t level, const char* tracking, const char* background) {
  const std::string sql = std::string(kProperties) + (level >= 3 ? "schema_id(?)" : "user_id(?)");
  odbc.expect(sql.c_str());
  odbc.column("tracking", SQL_INTEGER, 10, 0, true);
  odbc.column("background", SQL_INTEGER, 10, 0, true);
  odbc.row({tracking, background});
}

DB_XMLCOLUMN_INFO product_column(const char16_t* table, int32_t index_id) {
  DB_XMLCOLUMN_INFO c{};
  c.column_id = 3;
  vyr::core::wcopy(c.table_name, DB_XMLCOLUMN_TABLE_LEN, table);
  vyr::core::wcopy(c.column_name, DB_XMLCOLUMN_NAME_LEN, u"deed");
  c.index_id = index_id;
  c.xflags = DB_XML_DOC_TABLE;
  return c;
}

TEST_F(MssXmlTextIndex, PopulationByTrackingAndLevel) {
  struct Case {
    int32_t level;
    const char* tracking;
    const char* background;
    const char* statement;  // null: no population
  } cases[] = {
      {3, "1", "0", "ALTER FULLTEXT INDEX ON [gis].[vyr_xml_doc3] START UPDATE POPULATION"},
      {3, "0", "0", "ALTER FULLTEXT INDEX ON [gis].[vyr_xml_doc3] START INCREMENTAL POPULATION"},
      {3, "1", "1", nullptr},
      {2, "1", "0", "{ CALL sp_fulltext_table (N'gis.vyr_xml_doc3', 'update_index') }"},
      {2, "0", "0", "{ CALL sp_fulltext_table (N'gis.vyr_xml_doc3', 'start_incremental') }"},
  };
  open_ready();
  const DB_XMLCOLUMN_INFO column = product_column(u"gis.parcels", 0);
  for (const Case& c : cases) {
    inst_->server_version_level = c.level;
    expect_properties(odbc_, c.level, c.tracking, c.background);
    odbc_.binds({"vyr_xml_doc3", "gis"});
    if (c.statement) odbc_.expect(c.statement);
    EXPECT_EQ(DB_xmlindex_update_text_index(inst_, &column), 0) << c.level << " " << c.tracking;
    EXPECT_NE(odbc_.params_log().find("1=vyr_xml_doc3;2=gis;"), std::string::npos) << odbc_.params_log();
  }
}

TEST_F(MssXmlTextIndex, IndexValuesFirstInTheColumnsDatabase) {
  open_ready();
  inst_->server_version_level = 3;
  const DB_XMLCOLUMN_INFO column = product_column(u"otherdb.\"gis\".parcels", 5);
  odbc_.expect("use [otherdb]");
  expect_properties(odbc_, 3, "1", "0");
  odbc_.binds({"vyr_xml_idx3", "gis"});
  odbc_.expect("ALTER FULLTEXT INDEX ON [gis].[vyr_xml_idx3] START UPDATE POPULATION");
  expect_properties(odbc_, 3, "0", "1");
  odbc_.binds({"vyr_xml_doc3", "gis"});
  odbc_.expect("use [gisdb]");
  EXPECT_EQ(DB_xmlindex_update_text_index(inst_, &column), 0);
  EXPECT_NE(odbc_.params_log().find("1=vyr_xml_idx3;2=gis;"), std::string::npos) << "unquoted: " << odbc_.params_log();
  // a first failure ends the work, and the database is current again all the same
  odbc_.expect("use [otherdb]");
  expect_properties(odbc_, 3, "1", "0");
  odbc_.binds({"vyr_xml_idx3", "gis"});
  odbc_.expect("ALTER FULLTEXT INDEX ON [gis].[vyr_xml_idx3] START UPDATE POPULATION");
  odbc_.fail("42000", 7601, "Cannot use a CONTAINS or FREETEXT predicate on table 'vyr_xml_idx3'.");
  odbc_.expect("use [gisdb]");
  EXPECT_EQ(DB_xmlindex_update_text_index(inst_, &column), QO_DB_IO_ERROR);
  // a database that cannot be used
  odbc_.expect("use [otherdb]");
  odbc_.fail("08004", 911, "Database 'otherdb' does not exist.");
  EXPECT_EQ(DB_xmlindex_update_text_index(inst_, &column), QO_INVALID_DATABASE);
}

TEST_F(MssXmlTextIndex, NativeColumnsHaveNothingToPopulate) {
  open_ready();
  DB_XMLCOLUMN_INFO column = product_column(u"gis.parcels", 0);
  column.xflags = DB_XML_NATIVE;
  EXPECT_EQ(DB_xmlindex_update_text_index(inst_, &column), 0);
}

}  // namespace
