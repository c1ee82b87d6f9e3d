// The ids of a registration's XML columns, read on the autonomous connection.
#include "tables/db2_xml_column_ids.h"

#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "shared_state/db2_procedures.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

// Ids are appended to *ids, which is not cleared first; a failure part way leaves the ids read so
// far in it, so go by the return code.
int db_registration_xml_column_ids(DB_INSTANCE* inst, int32_t registration_id, std::vector<int32_t>* ids) {
  vyr::odbc::CliCursor c;
  const std::u16string sql =
      u"SELECT column_id FROM " + db_make_system_table_name(inst, SystemTable::kXmlColumns) + u" WHERE registration_id = ?";
  int32_t id = registration_id;
  SQLLEN id_indicator = sizeof id;
  SQLRETURN r = c.allocateOn(inst, inst->autonomous);
  if (SQL_SUCCEEDED(r)) r = c.prepareStatementText(sql);
  if (SQL_SUCCEEDED(r)) r = c.bindParameterTo(1, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, sizeof id, &id_indicator);
  if (SQL_SUCCEEDED(r)) r = c.executeBound();
  // One code carries the whole run: a failed allocate, prepare, bind or execute skips the loop,
  // and a failed fetch or read ends it, so only SQL_NO_DATA means that the list was read to its
  // end.
  while (SQL_SUCCEEDED(r)) {
    r = c.fetchRow();
    if (!SQL_SUCCEEDED(r)) break;
    int32_t column = 0;
    SQLLEN got = 0;
    r = c.getPiece(1, SQL_C_SLONG, &column, sizeof column, &got);
    if (SQL_SUCCEEDED(r) && got != SQL_NULL_DATA) ids->push_back(column);
  }
  if (r != SQL_NO_DATA) {
    DB_CLI_ERROR record{};
    db_cli_get_diag_record(&record, inst, c.statement(), r);
    db_cli_set_instance_xerr(inst, record);
    return QO_DB_IO_ERROR;
  }
  // Closing comes first, so the cursor is no longer open when the commit runs.
  c.close();
  return db_autonomous_commit(inst);
}

}  // namespace vyr::db2
