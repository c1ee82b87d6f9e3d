// The reads of the XML-column catalogue that the edits of a table with XML columns make,
// as the scripted driver answers them (registration 12).
#pragma once

#include <sql.h>

#include <string>
#include <vector>

#include "db2_scripted.h"
#include "db2_working_logs.h"

namespace db2test {

// The registration's XML columns, each (id, name, index id, flags), as the marking of a
// described table's document-id columns reads them; on `connection` when given.
inline void expect_xml_column_marks(const std::vector<std::vector<const char*>>& rows, int connection = 0) {
  scripted_db2().expect(
      "SELECT column_id, column_name, index_id, xflags FROM GISDB.VYR.VYR_XML_COLUMNS WHERE registration_id = ? "
      "ORDER BY column_id");
  if (connection) scripted_db2().on_connection(connection);
  scripted_db2().binds({"12"});
  scripted_db2().column("COLUMN_ID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("COLUMN_NAME", SQL_VARCHAR, 32, 0, false);
  scripted_db2().column("INDEX_ID", SQL_INTEGER, 10, 0, true);
  scripted_db2().column("XFLAGS", SQL_INTEGER, 10, 0, true);
  for (const auto& r : rows) scripted_db2().row(r);
}

// One XML column's catalogue row as its description reads it.
inline void expect_xml_column_info(const char* id, const char* name, const char* index_id, const char* flags) {
  scripted_db2().expect(
      "SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM "
      "GISDB.VYR.VYR_XML_COLUMNS WHERE registration_id = ? AND UPPER(column_name) = UPPER(?)");
  scripted_db2().binds({"12", name});
  scripted_db2().column("COLUMN_ID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("COLUMN_NAME", SQL_VARCHAR, 32, 0, false);
  scripted_db2().column("INDEX_ID", SQL_INTEGER, 10, 0, true);
  scripted_db2().column("MINIMUM_ID", SQL_INTEGER, 10, 0, true);
  scripted_db2().column("CONFIG_KEYWORD", SQL_VARCHAR, 32, 0, true);
  scripted_db2().column("XFLAGS", SQL_INTEGER, 10, 0, false);
  scripted_db2().row({id, name, index_id, "1", nullptr, flags});
}

// The documents' log file of DOC (column 5) that an operation removing adds rows of
// EDITOR1's registration 12 makes: the table's XML columns read, a log file <n> of DOC's
// values on the adds table made under data id `docs_id` (its column checked an integer,
// the document ids the describe marks XML), on `primary` but for the log file's own rows.
inline void expect_documents_log(const WorkingLogScript& logs, int primary, int n, const std::string& docs_id) {
  scripted_db2().expect(
      "SELECT column_id, column_name FROM GISDB.VYR.VYR_XML_COLUMNS WHERE registration_id = 12 ORDER BY "
      "column_id");
  scripted_db2().on_connection(primary);
  scripted_db2().column("COLUMN_ID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("COLUMN_NAME", SQL_VARCHAR, 32, 0, false);
  scripted_db2().row({"5", "DOC"});
  logs.expect_lookup("XX00000017_" + std::to_string(n));  // the name is free
  scripted_db2().expect("SELECT * FROM GISDB.EDITOR1.A12");
  scripted_db2().on_connection(primary);
  scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("DOC", SQL_INTEGER, 10, 0, true);
  scripted_db2().column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
  expect_xml_column_marks({{"5", "DOC", nullptr, "128"}}, primary);
  const std::string docs_log = "XX00000017_" + std::to_string(n);
  // Made on the log files' own connection.
  scripted_db2().expect("SELECT NEXTVAL FOR EDITOR1.vyr_logfile_lid_gen FROM SYSIBM.SYSDUMMY1");
  scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
  scripted_db2().row({docs_id.c_str()});
  scripted_db2().expect(
      "INSERT INTO GISDB.EDITOR1.VYR_LOGFILES (logfile_name, logfile_id, logfile_data_id, registration_id, flags, "
      "session_tag, column_name, logfile_data_db, logfile_data_owner, logfile_data_table) VALUES "
      "(?,?,?,?,?,?,?,?,?,?)");
  scripted_db2().binds({docs_log, docs_id, docs_id, "12", "136", "17", "DOC", "GISDB", "EDITOR1", "VYR_LOGFILE_DATA"});
}

// The logged documents of DOC (the log's data id `docs_id`) that no row of EDITOR1.ROADS
// or its adds table refers to any more, deleted: `deleted` of them (none: no row).
inline void expect_orphan_documents_deleted(int primary, const std::string& docs_id, int deleted) {
  scripted_db2().expect(("DELETE FROM EDITOR1.VYR_XML_DOC5 WHERE vyr_xml_id IN (SELECT vyr_row_id FROM "
                         "GISDB.EDITOR1.VYR_LOGFILE_DATA WHERE logfile_data_id = " + docs_id +
                         ") AND NOT EXISTS (SELECT DOC FROM EDITOR1.ROADS WHERE EDITOR1.ROADS.DOC = "
                         "EDITOR1.VYR_XML_DOC5.vyr_xml_id) AND  NOT EXISTS (SELECT DOC FROM EDITOR1.A12 WHERE "
                         "EDITOR1.A12.DOC = EDITOR1.VYR_XML_DOC5.vyr_xml_id)")
                            .c_str());
  scripted_db2().on_connection(primary);
  if (deleted > 0)
    scripted_db2().row_count(deleted);
  else
    scripted_db2().no_data();
}

}  // namespace db2test
