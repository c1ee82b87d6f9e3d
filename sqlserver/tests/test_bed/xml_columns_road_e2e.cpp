// Columns of SQL Server's own XML type through the SQL Server build's server over the
// scripted driver: each request as a client sends it, the statements the back-end sends
// for it, and the reply. They stay here while the server suite's beds make no native XML
// column through the back-end's DDL (the SQL Server model knows no XML index, the Oracle
// model no XMLTYPE column added); the rest of the XML column requests are the shared
// suite's (`XmlColumns`).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vyr/backend/xml.h>
#include <vyr/chan/xml_archive_codecs.h>
#include <vyr/client/table.h>

#include "server_e2e_fixture.h"
#include "test_bed/mss_bed_scripts.h"

namespace {



// The catalogue tables' change stamps, unmoved since the bed began: the registration
// cache reads them when it may have missed a change (after this connection's own, too),
// so how often depends on the clock.
void catalogue_stamps(mssbed::Bed& bed) {
  bed.odbc.standing("SELECT table_name, time_last_modified FROM gisdb.vyr.VYR_tables_modified");
  bed.odbc.column("table_name", SQL_WVARCHAR, 128, 0, false);
  bed.odbc.column("time_last_modified", SQL_TYPE_TIMESTAMP, 23, 3, false);
  for (const char* t : {"VYR_layers", "VYR_table_registry", "VYR_xml_columns"}) bed.odbc.row({t, "2026-03-04 05:06:07"});
}

class VYR_ON_BED(XmlColumnRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(XmlColumnRoad)() { need({"DB_xmlindex_create", "DB_xmlcolumn_create", "DB_xmlcolumn_get_info"}); }

  static int32_t reply_code(Client& c) {
    int32_t rc = 0;
    return CH_read_long(c.channel(), &rc) == 0 ? rc : QO_NET_FAILURE;
  }
  static int32_t column_request(Client& c, SVR_REQUEST_CODE code, const DB_XMLCOLUMN_INFO& column,
                                const DB_XMLINDEX_INFO* index) {
    if (CH_write_command(c.channel(), code) != 0 || CH_write_xml_column(c.channel(), &column, index, nullptr) != 0)
      return QO_NET_FAILURE;
    return reply_code(c);
  }
  static DB_XMLCOLUMN_INFO column_record(const char16_t* table, const char16_t* name, int32_t flags) {
    DB_XMLCOLUMN_INFO col{};
    std::u16string t(table), n(name);
    std::copy(t.begin(), t.end(), col.table_name);
    std::copy(n.begin(), n.end(), col.column_name);
    col.minimum_id = 1;
    col.xflags = flags;
    return col;
  }
};

// The DBTUNE rows of a keyword (with DEFAULTS'): rows of keyword, parameter, value;
// `keyword` the one the read binds before DEFAULTS, where given.
void dbtune_rows(mssbed::Bed& bed, const std::vector<std::vector<const char*>>& rows, const char* keyword = nullptr) {
  bed.odbc.expect(
      "SELECT keyword, parameter_name, config_string FROM gisdb.vyr.VYR_dbtune where keyword = ? OR keyword = ? ORDER "
      "BY parameter_name");
  if (keyword) bed.odbc.binds({keyword, "DEFAULTS"});
  bed.odbc.column("keyword", SQL_WVARCHAR, 32, 0, true);
  bed.odbc.column("parameter_name", SQL_WVARCHAR, 32, 0, true);
  bed.odbc.column("config_string", SQL_WVARCHAR, 2048, 0, true);
  for (const auto& r : rows) bed.odbc.row(r);
}




// DEEDS of EDITOR1: registration 12 without XML columns yet, row ids in OBJECTID.
void deed_table_registration(mssbed::Bed& bed, const char* flags = "3") {
  bed.registration("DEEDS", {"12", "DEEDS", "EDITOR1", "gisdb", "OBJECTID", nullptr, flags, "1700000000", "DEFAULTS",
                             "1", nullptr});
}
// The XML column DEED of a registration (12 unless named): `row` (id, name, index id,
// minimum id, keyword, flags), none for no row.
void xml_column_row(mssbed::Bed& bed, const std::vector<const char*>& row, const std::string& registration = "12") {
  bed.odbc.expect(
      "SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM gisdb.vyr.VYR_xml_columns "
      "WHERE registration_id = ? AND column_name = ?");
  bed.odbc.binds({registration, "DEED"});
  bed.odbc.column("column_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("column_name", SQL_WVARCHAR, 32, 0, false);
  bed.odbc.column("index_id", SQL_INTEGER, 10, 0, true);
  bed.odbc.column("minimum_id", SQL_INTEGER, 10, 0, true);
  bed.odbc.column("config_keyword", SQL_WVARCHAR, 32, 0, true);
  bed.odbc.column("xflags", SQL_INTEGER, 10, 0, false);
  if (!row.empty()) bed.odbc.row(row);
}

// Registration 12 written with its object flags (row ids in OBJECTID, the keyword
// DEFAULTS), at the DBMS's time.
void deeds_registration_written(mssbed::Bed& bed, const char* flags) {
  bed.odbc.expect("{ call gisdb.vyr.VYR_registry_def_update (?, ?, ?, ?, ?, ?, ?) }");
  bed.odbc.binds({"OBJECTID", "<null>", flags, "DEFAULTS", "1", "12", "<null>"});
  bed.clock();
  bed.table_modified("VYR_table_registry");
  bed.table_modified("VYR_table_registry");
}
// DEED's registered column inserted: of `type` and `size` with its flags, then the
// registry's and the XML catalogue's stamps.
void deed_column_registered(mssbed::Bed& bed, const char* type, const char* size, const char* flags) {
  bed.odbc.expect("{ call gisdb.vyr.VYR_column_registry_def_insert (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }");
  bed.odbc.binds({"gisdb", "DEEDS", "EDITOR1", "DEED", type, size, "<null>", "<null>", flags, "<null>"});
  bed.odbc.expect("SELECT count(*) FROM gisdb.vyr.VYR_table_registry WHERE database_name = ? AND table_name = ? AND owner = ?");
  bed.odbc.binds({"gisdb", "DEEDS", "EDITOR1"});
  bed.odbc.column("n", SQL_INTEGER, 10, 0, false);
  bed.odbc.row({"1"});
  bed.table_modified("VYR_table_registry");
  bed.table_modified("VYR_xml_columns");
}
// The row id found as DEEDS' clustered primary key.
void deeds_clustered_key(mssbed::Bed& bed) {
  bed.odbc.expect(
      "SELECT C.CONSTRAINT_NAME FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS T INNER JOIN "
      "INFORMATION_SCHEMA.CONSTRAINT_COLUMN_USAGE C ON T.TABLE_CATALOG = C.TABLE_CATALOG AND T.TABLE_SCHEMA = "
      "C.TABLE_SCHEMA AND T.TABLE_NAME = C.TABLE_NAME AND T.CONSTRAINT_NAME = C.CONSTRAINT_NAME WHERE T.TABLE_SCHEMA = ? "
      "AND T.TABLE_NAME = ? AND T.CONSTRAINT_TYPE = 'PRIMARY KEY'");
  bed.odbc.binds({"EDITOR1", "DEEDS"});
  bed.odbc.column("name", SQL_WVARCHAR, 128, 0, true);
  bed.odbc.row({"R12_pk"});
  bed.odbc.expect("SELECT name FROM sys.indexes i WHERE i.object_id = object_id(?) AND i.type_desc = 'CLUSTERED'");
  bed.odbc.binds({"EDITOR1.DEEDS"});
  bed.odbc.column("name", SQL_WVARCHAR, 128, 0, true);
  bed.odbc.row({"R12_pk"});
}

// The native column DEED made on DEEDS (its keyword's parameters read): the column, the
// row id found as the clustered key the XML indexes need, the primary XML index and the
// secondary ones DEFAULTS asks for; then the registration's native XML flag and the
// registered column of the XML type.
void native_deed_column_made(mssbed::Bed& bed) {
  const std::string deeds = "[gisdb].[EDITOR1].[DEEDS]";
  bed.odbc.expect(("ALTER TABLE " + deeds + " ADD [DEED] XML NULL").c_str());
  deeds_clustered_key(bed);
  bed.odbc.expect(("CREATE PRIMARY XML INDEX [xmlprim_DEEDS_DEED] on " + deeds + "([DEED])").c_str());
  for (const char* kind : {"path", "val"})
    bed.odbc.expect(("CREATE XML INDEX [xml" + std::string(kind) + "_DEEDS_DEED] on " + deeds + "([DEED])" +
                     std::string(33, ' ') + "USING XML INDEX [xmlprim_DEEDS_DEED] FOR " +
                     (kind[0] == 'p' ? "PATH" : "VALUE"))
                        .c_str());
  // The registration with the native XML flag (0x400000).
  deeds_registration_written(bed, "4194307");
  // The registered columns: DEED of the XML type.
  bed.column_registry("DEEDS", {{"OBJECTID", "2", "10", nullptr, "3", nullptr, nullptr}});
  bed.catalog_columns("DEEDS", {{"OBJECTID", "int", "0", "4", "10", "0", nullptr}, {"DEED", "xml", "1", "-1", "0", "0", nullptr}});
  deed_column_registered(bed, "10", "2147483647", "132");
}

// A column of SQL Server's own XML type: the column, the row id as the clustered key the
// XML indexes need (there already), the primary XML index and the secondary ones the
// keyword asks for; no catalogue row, no tables. The registration carries the native
// XML flag. Asked again on the column it made, nothing is done.
MSS_BED_SCRIPT(XmlColumnRoad, ANativeColumnIsTheDbmsXmlTypeWithItsIndexes, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  catalogue_stamps(bed);
  deed_table_registration(bed);
  bed.table_exists("DEEDS");
  bed.name_case_probe();
  xml_column_row(bed, {});
  bed.column_registry("DEEDS", {{"OBJECTID", "2", "10", nullptr, "3", nullptr, nullptr}});
  bed.catalog_columns("DEEDS", {{"OBJECTID", "int", "0", "4", "10", "0", nullptr}});
  dbtune_rows(bed, {{"DEFAULTS", "XML_COLUMN_STORAGE", "DB_XML"}}, "DEFAULTS");
  native_deed_column_made(bed);
  // Asked again: the registration read anew (its stamp moved), its column described by
  // the DBMS as native registrations' are.
  deed_table_registration(bed, "4194307");
  bed.odbc.expect("select [DEED] from [gisdb].[EDITOR1].[DEEDS] where 1 = 0");
  bed.odbc.column("DEED", -152, 0, 0, true);  // SQL Server's XML type
  bed.close_connection();
});

TEST_F(VYR_ON_BED(XmlColumnRoad), ANativeColumnIsTheDbmsXmlTypeWithItsIndexes) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  DB_XMLCOLUMN_INFO col = column_record(u"DEEDS", u"DEED", DB_XML_NATIVE);
  ASSERT_EQ(0, column_request(c, SVR_REQ_XMLCOLUMN_CREATE, col, nullptr));
  const std::vector<std::string> sent = mssbed::bound_values();
  auto sent_line = [&](const std::string& line) { return std::find(sent.begin(), sent.end(), line) != sent.end(); };
  EXPECT_TRUE(sent_line("1=OBJECTID;2=<null>;3=4194307;4=DEFAULTS;5=1;6=12;7=<null>;"))
      << "the registration with the native XML flag (0x400000): " << ::testing::PrintToString(sent);
  EXPECT_EQ(QO_XML_COLUMN_EXISTS, column_request(c, SVR_REQ_XMLCOLUMN_CREATE, col, nullptr));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// A column whose client names no storage takes the one its keyword names (here the
// DBMS's own XML type), as its creation would choose it.
MSS_BED_SCRIPT(XmlColumnRoad, AColumnWithoutAStorageTakesTheKeywords, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  catalogue_stamps(bed);
  deed_table_registration(bed);
  bed.table_exists("DEEDS");
  bed.name_case_probe();
  xml_column_row(bed, {});
  dbtune_rows(bed, {{"DEFAULTS", "XML_COLUMN_STORAGE", "DB_XML"}}, "DEFAULTS");
  bed.column_registry("DEEDS", {{"OBJECTID", "2", "10", nullptr, "3", nullptr, nullptr}});
  bed.catalog_columns("DEEDS", {{"OBJECTID", "int", "0", "4", "10", "0", nullptr}});
  native_deed_column_made(bed);
  bed.close_connection();
});

TEST_F(VYR_ON_BED(XmlColumnRoad), AColumnWithoutAStorageTakesTheKeywords) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  DB_XMLCOLUMN_INFO col = column_record(u"DEEDS", u"DEED", 0);
  ASSERT_EQ(0, column_request(c, SVR_REQ_XMLCOLUMN_CREATE, col, nullptr));
  const std::vector<std::string> sent = mssbed::bound_values();
  EXPECT_NE(std::find(sent.begin(), sent.end(), "1=OBJECTID;2=<null>;3=4194307;4=DEFAULTS;5=1;6=12;7=<null>;"), sent.end())
      << "the registration with the native XML flag (0x400000): " << ::testing::PrintToString(sent);
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace
