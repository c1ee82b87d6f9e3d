/*
 * One instance-owned cursor serves the metadata listings: a call with text restarts it, and calls
 * without text step through the rows that text produced.
 */
#include "stream/mss_metadata_row.h"

#include <new>

#include "vyr/common/metadata_rows.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

// Creation dates are kept as 32-bit seconds since 1970.
void db_metadata_read_row(vyr::odbc::CliCursor& cursor, DB_METADATA_RECORD* record) {
  vyr::common::db_metadata_read_row(cursor, record, {true});
}

int db_metadata_fetch_row(DB_INSTANCE* inst, const std::u16string* sql, DB_METADATA_RECORD* record) {
  if (!inst || !record) return QO_INVALID_POINTER;
  if (!inst->metadata_cursor) inst->metadata_cursor = new (std::nothrow) vyr::odbc::CliCursor();
  vyr::odbc::CliCursor* cursor = inst->metadata_cursor;
  if (!cursor) return QO_OUT_OF_MEMORY;
  int rc;
  if (sql) {
    cursor->reset();
    rc = cursor->prepareAndExecuteDefault(inst, nullptr, *sql);
  } else {
    rc = cursor->fetch();
  }
  // The end of the rows resets the cursor just as an error does; the record is not written then,
  // and the next listing has to start with a text.
  if (rc != 0) {
    cursor->reset();
    return rc;
  }
  db_metadata_read_row(*cursor, record);
  return 0;
}

}  // namespace vyr::sqlserver
