// An XML column's record over the scripted driver: its catalogue row by name (bound) or
// the first of the registration, with its index definition read by the column's index
// id; a name that is no XML column; and a native-XML registration described by the DBMS
// (column id 0, the native flag), refusing a column of another type.
#include <cstdlib>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "xml_test_rows.h"
#include "vyr/backend/xml.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::N;
using msstest::Scripted;

using MssXmlColumnInfo = Scripted;

constexpr const char* kSelectList =
    " column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM gisdb.vyr.VYR_xml_columns WHERE "
    "registration_id = ?";

void answer_row(vyr::odbc::ScriptedOdbc& odbc, const std::vector<const char*>& row) {
  odbc.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc.column("column_name", SQL_WVARCHAR, 32, 0, false);
  odbc.column("index_id", SQL_INTEGER, 10, 0, true);
  odbc.column("minimum_id", SQL_INTEGER, 10, 0, true);
  odbc.column("config_keyword", SQL_WVARCHAR, 32, 0, true);
  odbc.column("xflags", SQL_INTEGER, 10, 0, false);
  if (!row.empty()) odbc.row(row);
}

TEST_F(MssXmlColumnInfo, CatalogueRowWithItsIndex) {
  open_ready();
  const DB_REGINFO reg = msstest::xml_test_registration(DB_REG_XML);
  odbc_.expect((std::string("SELECT") + kSelectList + " AND column_name = ?").c_str());
  odbc_.binds({"12", "deed"});
  answer_row(odbc_, {"3", "deed", "9", "1000", "XMLDOCS", "128"});
  odbc_.expect(
      "SELECT index_id, owner, index_name,        index_type, description FROM gisdb.vyr.VYR_xml_indexes WHERE "
      "index_id = ?");
  odbc_.binds({"9"});
  odbc_.column("index_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("owner", SQL_WVARCHAR, 32, 0, false);
  odbc_.column("index_name", SQL_WVARCHAR, 32, 0, false);
  odbc_.column("index_type", SQL_INTEGER, 10, 0, false);
  odbc_.column("description", SQL_WVARCHAR, 64, 0, true);
  odbc_.row({"9", "gis", "deed_tags", "2", nullptr});
  odbc_.expect(
      "SELECT tag_id, tag_name, data_type, tag_alias, description, is_excluded     FROM gisdb.vyr.VYR_xml_index_tags  "
      "   WHERE index_id = ? ORDER BY tag_id");
  odbc_.binds({"9"});
  odbc_.column("tag_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("tag_name", SQL_WVARCHAR, 1024, 0, false);
  odbc_.column("data_type", SQL_INTEGER, 10, 0, false);
  odbc_.column("tag_alias", SQL_INTEGER, 10, 0, true);
  odbc_.column("description", SQL_WVARCHAR, 64, 0, true);
  odbc_.column("is_excluded", SQL_INTEGER, 10, 0, false);
  odbc_.row({"90", "/deed/owner", "3", nullptr, nullptr, "0"});
  DB_XMLCOLUMN_INFO info{};
  DB_XMLINDEX_INFO* index = nullptr;
  ASSERT_EQ(DB_xmlcolumn_get_info(inst_, &reg, u"deed", &info, &index), 0);
  EXPECT_EQ(info.column_id, 3);
  EXPECT_EQ(info.registration_id, 12);
  EXPECT_EQ(N(info.table_name), "gisdb.gis.parcels");
  EXPECT_EQ(N(info.column_name), "deed");
  EXPECT_EQ(info.index_id, 9);
  EXPECT_EQ(info.minimum_id, 1000);
  EXPECT_EQ(N(info.config_keyword), "XMLDOCS");
  EXPECT_EQ(info.xflags, DB_XML_DOC_TABLE);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(N(index->index_name), "deed_tags");
  ASSERT_EQ(index->tag_count, 1);
  EXPECT_EQ(N(index->tags[0].tag_name), "/deed/owner");
  DB_xmlindex_free_tags(index);
  std::free(index);
  EXPECT_NE(odbc_.params_log().find("1=12;2=deed;"), std::string::npos) << odbc_.params_log();

  // no name: the registration's first column, without index (NULLs read as none)
  odbc_.expect((std::string("SELECT TOP 1") + kSelectList + " ORDER BY column_id").c_str());
  odbc_.binds({"12"});
  answer_row(odbc_, {"4", "plan", nullptr, nullptr, nullptr, "130"});
  ASSERT_EQ(DB_xmlcolumn_get_info(inst_, &reg, nullptr, &info, &index), 0);
  EXPECT_EQ(N(info.column_name), "plan");
  EXPECT_EQ(info.index_id, 0);
  EXPECT_EQ(info.config_keyword[0], 0);
  EXPECT_EQ(index, nullptr);

  // a name that is no XML column of the table
  odbc_.expect((std::string("SELECT") + kSelectList + " AND column_name = ?").c_str());
  odbc_.binds({"12", "title"});
  answer_row(odbc_, {});
  EXPECT_EQ(DB_xmlcolumn_get_info(inst_, &reg, u"title", &info, &index), QO_NOT_XML_COLUMN);
  EXPECT_EQ(info.column_id, 0) << "the record is cleared first";
}

TEST_F(MssXmlColumnInfo, NativeColumnsDescribedByTheDbms) {
  open_ready();
  const DB_REGINFO reg = msstest::xml_test_registration(DB_REG_XML | DB_REG_NATIVE_XML);
  odbc_.expect("select [deed] from [gisdb].[gis].[parcels] where 1 = 0");
  odbc_.column("deed", -152, 0, 0, true);
  DB_XMLCOLUMN_INFO info{};
  ASSERT_EQ(DB_xmlcolumn_get_info(inst_, &reg, u"deed", &info, nullptr), 0);
  EXPECT_EQ(info.column_id, 0);
  EXPECT_EQ(info.xflags, DB_XML_NATIVE);
  EXPECT_EQ(N(info.table_name), "gisdb.gis.parcels");
  EXPECT_EQ(N(info.column_name), "deed");
  odbc_.expect("select [title] from [gisdb].[gis].[parcels] where 1 = 0");
  odbc_.column("title", SQL_WVARCHAR, 40, 0, true);
  EXPECT_EQ(DB_xmlcolumn_get_info(inst_, &reg, u"title", &info, nullptr), QO_INVALID_COLUMN_TYPE);
  // A name the table has no column of (a column about to be made): no XML column.
  odbc_.expect("select [note] from [gisdb].[gis].[parcels] where 1 = 0");
  odbc_.fail("42S22", 207, "Invalid column name 'note'.");
  EXPECT_EQ(DB_xmlcolumn_get_info(inst_, &reg, u"note", &info, nullptr), QO_NOT_XML_COLUMN);
}

}  // namespace
