// The SELECT parts a layer query's XML columns add, as goldens and through the Oracle
// grammar: a selected column's document and outer join, an XPath search as SQL or as a
// log file of ids, and doc_property filters OR'ed together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ora_xml_fixture.h"
#include "vyr/core/wstring.h"
#include "xml/ora_xml_query_sql.h"

// A namespace of its own: the folder's tests share a translation unit.
namespace vyr::ora::query_sql_test {

using namespace testing;

XMLCOLUMN_CACHE_ENTRY entry(int32_t id, const char16_t* column) {
  XMLCOLUMN_CACHE_ENTRY e{};
  vyr::core::wcopy(e.owner, 32, u"GIS");
  vyr::core::wcopy(e.table_name, 160, u"DEEDS");
  vyr::core::wcopy(e.column_name, 32, column);
  e.column_id = id;
  return e;
}

class OraXmlQuerySqlTest : public OraXmlTest {
 protected:
  std::string select(const OraXmlStreamIo& io, const std::vector<OraXmlQueryTable>& tables) {
    std::u16string from;
    std::vector<int32_t> joined;
    for (const OraXmlQueryTable& t : tables) from += u" " + t.table + u"," + S_add_xml_from_tables(&inst, io, t, &joined);
    from.pop_back();
    std::u16string where;
    S_add_xml_conditions(&inst, io, tables, &where);
    return vyr::core::narrow(u"SELECT " + S_add_xml_columns_to_select(io) + u"GIS.DEEDS.OBJECTID FROM" + from + where);
  }
};

TEST_F(OraXmlQuerySqlTest, SelectedColumnsSearchesAndFilters) {
  const std::vector<OraXmlQueryTable> deeds{{u"GIS.DEEDS", u"", false}};
  OraXmlStreamIo io;
  io.columns.emplace_back();
  io.columns.back().entry = entry(3, u"BODY");
  // One selected column: its document and row id, its table, an outer join.
  std::string sql = select(io, deeds);
  EXPECT_EQ(sql,
            "SELECT GIS.vyr_xml_doc3.ROWID, GIS.vyr_xml_doc3.XML_DOC, GIS.DEEDS.OBJECTID FROM GIS.DEEDS, "
            "GIS.vyr_xml_doc3 WHERE GIS.vyr_xml_doc3.VYR_XML_ID(+) = GIS.DEEDS.BODY");

  // A search as SQL joins its document table once, with its condition; a search whose
  // ids are in a log file reads the log file's rows of its data id.
  OraXmlXpathPredicate on_body;
  on_body.entry = entry(3, u"BODY");
  on_body.sql = u" GIS.vyr_xml_doc3.VYR_XML_ID IN (SELECT 1 FROM dual)";
  OraXmlXpathPredicate logged;
  logged.entry = entry(4, u"NOTES");
  logged.logfile_data_table = u"GIS.vyr_logfile_data";
  logged.logfile_data_id = 77;
  io.xpaths = {on_body, logged};
  sql = select(io, deeds);
  EXPECT_EQ(sql,
            "SELECT GIS.vyr_xml_doc3.ROWID, GIS.vyr_xml_doc3.XML_DOC, GIS.DEEDS.OBJECTID FROM GIS.DEEDS, "
            "GIS.vyr_xml_doc3, GIS.vyr_logfile_data XLF_4 WHERE GIS.vyr_xml_doc3.VYR_XML_ID = GIS.DEEDS.BODY AND "
            "GIS.vyr_xml_doc3.VYR_XML_ID IN (SELECT 1 FROM dual) AND GIS.DEEDS.NOTES = XLF_4.vyr_row_id AND ( "
            "XLF_4.logfile_data_id = 77 )");
  std::string why;
  EXPECT_TRUE(oracle_grammar_accepts(sql + "\n", &why)) << why;

  // Two doc_property filters: OR'ed in parentheses, each document table joined once.
  OraXmlStreamIo filters;
  OraXmlPropertyFilter a, b;
  a.entry = entry(3, u"BODY"), a.value = 1;
  b.entry = entry(4, u"NOTES"), b.value = 1;
  filters.properties = {a, b};
  sql = select(filters, deeds);
  EXPECT_EQ(sql,
            "SELECT GIS.DEEDS.OBJECTID FROM GIS.DEEDS, GIS.vyr_xml_doc3, GIS.vyr_xml_doc4 WHERE "
            "GIS.vyr_xml_doc3.VYR_XML_ID(+) = GIS.DEEDS.BODY AND GIS.vyr_xml_doc4.VYR_XML_ID(+) = GIS.DEEDS.NOTES AND (( "
            "GIS.vyr_xml_doc3.doc_property = 1 ) OR ( GIS.vyr_xml_doc4.doc_property = 1 ))");
  EXPECT_TRUE(oracle_grammar_accepts(sql + "\n", &why)) << why;
  EXPECT_EQ(vyr::core::narrow(S_add_xml_property_columns(filters)), "BODY, NOTES, ");

  // A versioned table is joined by its alias and takes no XPath condition here.
  std::u16string where;
  S_add_xml_conditions(&inst, io, {{u"GIS.DEEDS", u"V", true}}, &where);
  EXPECT_EQ(vyr::core::narrow(where), " WHERE GIS.vyr_xml_doc3.VYR_XML_ID(+) = V.BODY");
  EXPECT_EQ(script.statements(), "");
}

}  // namespace vyr::ora::query_sql_test
