// The documents a stream's delete leaves without a row: after the rows of a table with
// XML columns went, each column's documents that no row refers to are deleted in the
// same unit of work (their index values cascade); a delete that removed no row, or a
// failed one, leaves the documents alone; a failing clean-up is the delete's answer.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sql.h>

#include "connection/db2_instance.h"
#include "stream/edit_stream_fixture.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/logfile_record.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "xml/db2_xml_cleanup.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kColumns =
    "SELECT column_id, column_name FROM GISDB.VYR.VYR_XML_COLUMNS WHERE registration_id = ?";

class Db2XmlDocCleanup : public db2test::Db2EditStreamTest {
 protected:
  void SetUp() override {
    Db2EditStreamTest::SetUp();
    reg_.object_flags = DB_REG_ROWID_COLUMN | DB_REG_XML;
  }
  // The registration's XML columns in the catalogue.
  void expect_columns(const std::vector<std::pair<const char*, const char*>>& rows) {
    expect_primary(kColumns);
    scripted_db2().binds({"12"});
    scripted_db2().column("COLUMN_ID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("COLUMN_NAME", SQL_VARCHAR, 32, 0, false);
    for (const auto& [id, name] : rows) scripted_db2().row({id, name});
  }
  static std::string orphans(const std::string& n, const std::string& column, bool versioned = false) {
    const std::string doc = "GIS.VYR_XML_DOC" + n;
    std::string sql = "DELETE FROM " + doc + " WHERE NOT EXISTS (SELECT " + column + " FROM GIS.PARCELS WHERE GIS.PARCELS." +
                      column + " = " + doc + ".vyr_xml_id)";
    if (versioned)
      sql += " AND  NOT EXISTS (SELECT " + column + " FROM GIS.A12 WHERE GIS.A12." + column + " = " + doc + ".vyr_xml_id)";
    return sql;
  }
};

TEST_F(Db2XmlDocCleanup, EachDeleteOfRowsTakesTheDocumentsNoRowRefersTo) {
  const int64_t ids[] = {4, 5};
  // Every delete form: the rows, then each column's unreferenced documents.
  const struct {
    const char* what;
    const char* sql;
    int (*run)(DB_STREAM*, DB_REGINFO*, const int64_t*);
  } forms[] = {
      {"by id", "DELETE FROM GIS.PARCELS WHERE OBJECTID = ?",
       [](DB_STREAM* s, DB_REGINFO* r, const int64_t*) { return DB_stream_delete_row(s, r, 4); }},
      {"by ids", "DELETE FROM GIS.PARCELS WHERE OBJECTID IN (4,5)",
       [](DB_STREAM* s, DB_REGINFO* r, const int64_t* i) { return DB_stream_delete_by_ids(s, r, i, 2); }},
      {"a set-up delete", "DELETE FROM GIS.PARCELS WHERE (AREA < 3)",
       [](DB_STREAM* s, DB_REGINFO* r, const int64_t*) { return DB_stream_execute_delete_table(s, r); }},
  };
  for (const auto& f : forms) {
    SCOPED_TRACE(f.what);
    ASSERT_EQ(DB_stream_init_delete_table(s_, u"gis.parcels", u"AREA < 3"), 0);
    expect_primary(f.sql);
    if (f.run == forms[0].run) scripted_db2().binds({"4"});
    scripted_db2().row_count(2);
    expect_columns({{"5", "DOC"}, {"6", "plan"}});
    expect_primary(orphans("5", "DOC"));
    scripted_db2().row_count(1);
    expect_primary(orphans("6", "PLAN"));
    scripted_db2().no_data();  // none left without a row
    EXPECT_EQ(f.run(s_, &reg_, ids), 0);
    next_case();
  }
  // A delete that removed no row, or failed, sends no clean-up.
  expect_primary("DELETE FROM GIS.PARCELS WHERE OBJECTID = ?");
  scripted_db2().binds({"4"});
  scripted_db2().no_data();
  EXPECT_EQ(DB_stream_delete_row(s_, &reg_, 4), QO_ROW_NOEXIST);
  expect_primary("DELETE FROM GIS.PARCELS WHERE OBJECTID = ?");
  scripted_db2().binds({"4"});
  scripted_db2().fail("40001", -911, "deadlock");
  EXPECT_NE(DB_stream_delete_row(s_, &reg_, 4), 0);
  next_case();
}

TEST_F(Db2XmlDocCleanup, AFailingCleanUpIsTheDeletesAnswerWithItsError) {
  expect_primary("DELETE FROM GIS.PARCELS WHERE OBJECTID = ?");
  scripted_db2().binds({"4"});
  scripted_db2().row_count(1);
  expect_columns({{"5", "DOC"}, {"6", "PLAN"}});
  expect_primary(orphans("5", "DOC"));
  scripted_db2().fail("57011", -964, "log full");
  EXPECT_NE(DB_stream_delete_row(s_, &reg_, 4), 0);
  EXPECT_EQ(s_->common.xerr.dbms_code, -964);
  next_case();
}

TEST_F(Db2XmlDocCleanup, AVersionedTableKeepsTheDocumentsOfItsAddsRows) {
  for (bool versioned : {false, true}) {
    SCOPED_TRACE(versioned);
    expect_columns({{"5", "DOC"}});
    expect_primary(orphans("5", "DOC", versioned));
    scripted_db2().row_count(1);
    EXPECT_EQ(vyr::db2::db_xml_delete_orphan_docs(inst_, reg_, versioned), 0);
    next_case();
  }
  // No XML columns in the catalogue: nothing else is sent.
  expect_columns({});
  EXPECT_EQ(vyr::db2::db_xml_delete_orphan_docs(inst_, reg_, true), 0);
  next_case();
}

TEST_F(Db2XmlDocCleanup, DocumentsNamedInLogFilesGoWhenNoRowOfTableOrAddsRefersToThem) {
  XMLCOLUMN_CACHE_ENTRY doc{}, plan{};
  doc.column_id = 5;
  vyr::core::wcopy(doc.column_name, 32, u"doc");
  plan.column_id = 6;
  vyr::core::wcopy(plan.column_name, 32, u"PLAN");
  // One log file in the owner's shared table under data id 7, one in a table of its own.
  DB_LOGFILE_INFO shared{}, own{};
  vyr::core::wcopy(shared.name, DB_LOG_NAME_LEN, u"GISDB.GIS.DELDOCS5");
  shared.data_id = 7;
  own.flags = DB_LOG_STANDALONE;
  vyr::core::wcopy(own.data_db, DB_LOG_TABLE_LEN, u"GISDB");
  vyr::core::wcopy(own.data_owner, DB_LOG_TABLE_LEN, u"GIS");
  vyr::core::wcopy(own.data_table, DB_LOG_TABLE_LEN, u"LOG_T6");
  const std::vector<const XMLCOLUMN_CACHE_ENTRY*> columns = {&doc, &plan};
  const std::vector<const DB_LOGFILE_INFO*> logs = {&shared, &own};
  auto by_log = [](const std::string& n, const std::string& column, const std::string& ids) {
    const std::string doc = "GIS.VYR_XML_DOC" + n;
    return "DELETE FROM " + doc + " WHERE vyr_xml_id IN (SELECT vyr_row_id FROM " + ids + ") AND NOT EXISTS (SELECT " +
           column + " FROM GIS.PARCELS WHERE GIS.PARCELS." + column + " = " + doc + ".vyr_xml_id) AND  NOT EXISTS (SELECT " +
           column + " FROM GIS.A12 WHERE GIS.A12." + column + " = " + doc + ".vyr_xml_id)";
  };
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit);
    const size_t mark = scripted_db2().transactions().size();
    expect_primary(by_log("5", "DOC", "GISDB.GIS.VYR_LOGFILE_DATA WHERE logfile_data_id = 7"));
    scripted_db2().row_count(2);
    expect_primary(by_log("6", "PLAN", "GISDB.GIS.LOG_T6"));
    scripted_db2().no_data();
    EXPECT_EQ(vyr::db2::db_xml_delete_orphan_docs_by_log(inst_, reg_, columns, logs, commit), 0);
    EXPECT_EQ(scripted_db2().transactions().substr(mark), commit ? "commit " + std::to_string(primary_) + ";" : "");
    next_case();
  }
  // Inside the client's transaction the deletes stay in its unit of work.
  ASSERT_EQ(DB_trans_user_start(inst_), 0);
  const size_t mark = scripted_db2().transactions().size();
  expect_primary(by_log("5", "DOC", "GISDB.GIS.VYR_LOGFILE_DATA WHERE logfile_data_id = 7"));
  expect_primary(by_log("6", "PLAN", "GISDB.GIS.LOG_T6"));
  EXPECT_EQ(vyr::db2::db_xml_delete_orphan_docs_by_log(inst_, reg_, columns, logs, true), 0);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "");
  // A column without its log file is refused unsent; a failure ends the run.
  EXPECT_EQ(vyr::db2::db_xml_delete_orphan_docs_by_log(inst_, reg_, columns, {&shared}, false), QO_FAILURE);
  expect_primary(by_log("5", "DOC", "GISDB.GIS.VYR_LOGFILE_DATA WHERE logfile_data_id = 7"));
  scripted_db2().fail("57011", -964, "log full");
  EXPECT_NE(vyr::db2::db_xml_delete_orphan_docs_by_log(inst_, reg_, columns, logs, false), 0);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -964);
  next_case();
}

}  // namespace
