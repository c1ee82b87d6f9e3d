// The reads of the XML-column catalogue that the edits of a table with XML columns make,
// as the scripted driver answers them (registration 12).
#pragma once

#include <sql.h>

#include <vector>

#include "db2_scripted.h"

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

}  // namespace db2test
