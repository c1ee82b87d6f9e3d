// XML requests through the SQL Server build's server over the scripted driver: a second
// describe of an XML column finds its registration in the shared registration cache,
// which compares names as the database does (SQL Server's own: the registry read is its
// statement); what a describe answers is the shared suite's (`XmlColumns`). The tags of
// client documents (the shared suite's case) are read without any statement.
#include <cstdlib>
#include <string>
#include <vector>

#include <vyr/backend/xml.h>
#include <vyr/chan/xml_archive_codecs.h>

#include "server_e2e_fixture.h"
#include "test_bed/mss_bed_scripts.h"

namespace {

// DEEDS of EDITOR1: registration 12 with an XML column (flag 0x2000), no layer, row ids in OBJECTID.
void deeds_registration(mssbed::Bed& bed) {
  bed.registration("DEEDS", {"12", "DEEDS", "EDITOR1", "gisdb", "OBJECTID", nullptr, "8195", "1700000000",
                             "DEFAULTS", "1", nullptr});
}

class VYR_ON_BED(XmlRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(XmlRoad)() { need({"DB_xmlcolumn_get_info"}); }
};

MSS_BED_SCRIPT(XmlRoad, ASecondDescribeTakesTheRegistrationFromTheCache, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  bed.table_stamps();
  // The second describe finds the registration in the shared cache.
  for (int read = 0; read < 2; ++read) {
    if (read == 0) {
      deeds_registration(bed);
      bed.table_exists("DEEDS");
    }
    bed.odbc.expect(
        "SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM gisdb.vyr.VYR_xml_columns "
        "WHERE registration_id = ? AND column_name = ?");
    // DEED, the XML column, then NAME, which is none.
    bed.odbc.binds({"12", read == 0 ? "DEED" : "NAME"});
    bed.odbc.column("column_id", SQL_INTEGER, 10, 0, false);
    bed.odbc.column("column_name", SQL_WVARCHAR, 32, 0, false);
    bed.odbc.column("index_id", SQL_INTEGER, 10, 0, true);
    bed.odbc.column("minimum_id", SQL_INTEGER, 10, 0, true);
    bed.odbc.column("config_keyword", SQL_WVARCHAR, 32, 0, true);
    bed.odbc.column("xflags", SQL_INTEGER, 10, 0, false);
    if (read == 0) bed.odbc.row({"3", "DEED", nullptr, "1000", "DEFAULTS", "128"});
  }
  bed.close_connection();
});

TEST_F(VYR_ON_BED(XmlRoad), ASecondDescribeTakesTheRegistrationFromTheCache) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  auto describe = [&](const char16_t* column, DB_XMLCOLUMN_INFO* got) -> int32_t {
    if (CH_write_command(c.channel(), SVR_REQ_XMLCOLUMN_GET_INFO) != 0 || CH_write_nstring(c.channel(), u"DEEDS") != 0 ||
        CH_write_nstring(c.channel(), column) != 0)
      return QO_NET_FAILURE;
    int32_t rc = 0;
    if (CH_read_long(c.channel(), &rc) != 0) return QO_NET_FAILURE;
    if (rc != 0) return rc;
    DB_XMLINDEX_INFO* index = nullptr;
    VYRWCHAR schema[CH_XML_COLUMN_SCHEMA_LEN] = {};
    if (CH_read_xml_column(c.channel(), got, &index, schema) != 0) return QO_NET_FAILURE;
    EXPECT_EQ(index, nullptr) << "the column has no index";
    CH_xml_index_free_tags(index);
    std::free(index);
    return 0;
  };
  // The script reads the registration once: the second describe is served from the cache.
  DB_XMLCOLUMN_INFO got{};
  ASSERT_EQ(0, describe(u"DEED", &got));
  EXPECT_EQ(3, got.column_id) << "the catalogue row's";
  EXPECT_EQ(QO_NOT_XML_COLUMN, describe(u"NAME", &got)) << "no catalogue row: no XML column";
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// The shared suite's document tags: the server parses the client's documents itself.
MSS_BED_SCRIPT(XmlColumns, DocumentTagsNeverFetchExternalEntitiesAndBoundExpansion, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  bed.name_case_probe();
  bed.close_connection();
});

}  // namespace
