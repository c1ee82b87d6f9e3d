// Orphaned documents among the ids of log files: a log file with a table of its own
// reads all of it, one in a session table only its rows by data id.
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "../xml/xml_test_rows.h"
#include "vyr/core/wstring.h"
#include "xml_logs/mss_xml_log_cleanup.h"

namespace {

using msstest::Scripted;
namespace mss = vyr::sqlserver;

using MssXmlLogCleanup = Scripted;

// Deletes the documents whose ids a log file holds and which no row of the business table or its
// a12 table refers to any more. Columns and log files are paired by position, deed with the first
// and plan with the second, and each pair gives one DELETE that the scripted driver expects in
// that order.
TEST_F(MssXmlLogCleanup, OrphansAmongTheLoggedIds) {
  open_ready();
  DB_REGINFO reg = msstest::xml_test_registration();
  // The column id picks the document table: 3 gives vyr_xml_doc3, 4 gives vyr_xml_doc4.
  XMLCOLUMN_CACHE_ENTRY deed{}, plan{};
  deed.column_id = 3;
  vyr::core::wcopy(deed.column_name, 32, u"deed");
  plan.column_id = 4;
  vyr::core::wcopy(plan.column_name, 32, u"plan");
  DB_LOGFILE_INFO own{}, session{};
  own.flags = DB_LOG_ROWID | DB_LOG_STANDALONE;
  session.flags = DB_LOG_ROWID | DB_LOG_SESSION;
  // Shows up as "logfile_data_id = 104"; the standalone log gets no such condition.
  session.data_id = 104;
  for (DB_LOGFILE_INFO* l : {&own, &session}) {
    vyr::core::wcopy(l->data_db, DB_LOG_PART_LEN, u"gisdb");
    vyr::core::wcopy(l->data_owner, DB_LOG_PART_LEN, u"editor1");
  }
  vyr::core::wcopy(own.data_table, DB_LOG_PART_LEN, u"VYR_logdata42_1");
  vyr::core::wcopy(session.data_table, DB_LOG_PART_LEN, u"VYR_session42");
  // Begins with the parenthesis that closes the IN list. The 12 of a12 is the registration id.
  auto tail = [](const std::string& column, int n) {
    const std::string doc = "[gisdb].[gis].[vyr_xml_doc" + std::to_string(n) + "]";
    return ") AND NOT EXISTS (SELECT [" + column + "]  FROM [gisdb].[gis].[parcels] WHERE [gisdb].[gis].[parcels].[" +
           column + "] = " + doc + ".vyr_xml_id) AND NOT EXISTS (SELECT [" + column +
           "]  FROM [gisdb].[gis].[a12] WHERE [gisdb].[gis].[a12].[" + column + "] = " + doc + ".vyr_xml_id)";
  };
  odbc_.expect(("DELETE FROM [gisdb].[gis].[vyr_xml_doc3]  WHERE vyr_xml_id IN (SELECT vyr_row_id FROM "
                "gisdb.editor1.VYR_logdata42_1 " + tail("deed", 3))
                   .c_str());
  odbc_.expect(("DELETE FROM [gisdb].[gis].[vyr_xml_doc4]  WHERE vyr_xml_id IN (SELECT vyr_row_id FROM "
                "gisdb.editor1.VYR_session42  WHERE logfile_data_id = 104" + tail("plan", 4))
                   .c_str());
  EXPECT_EQ(mss::db_xml_delete_orphan_docs_by_log(inst_, reg, {&deed, &plan}, {&own, &session}, true), 0);
  // A failing column ends it.
  odbc_.expect(("DELETE FROM [gisdb].[gis].[vyr_xml_doc3]  WHERE vyr_xml_id IN (SELECT vyr_row_id FROM "
                "gisdb.editor1.VYR_logdata42_1 " + tail("deed", 3))
                   .c_str());
  // Error 208 on the deed statement must come back as QO_TABLE_NOEXIST, and no statement for plan
  // is scripted after it.
  odbc_.fail("42S02", 208, "Invalid object name 'gisdb.editor1.VYR_logdata42_1'.");
  EXPECT_EQ(mss::db_xml_delete_orphan_docs_by_log(inst_, reg, {&deed, &plan}, {&own, &session}, false),
            QO_TABLE_NOEXIST);
}

}  // namespace
