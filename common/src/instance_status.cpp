/*
 * Builds the query for the instance's STATUS property and turns its result into a status number
 * and a return code.
 */
#include "vyr/common/instance_status.h"

#include "vyr/errors.h"

namespace vyr::common {

std::u16string db_instance_status_sql(std::u16string_view server_config) {
  return u"SELECT num_prop_value FROM " + std::u16string(server_config) + u" WHERE prop_name = 'STATUS' ";
}

int db_instance_status_answer(Cursor& cursor, int rc, int32_t* status) {
  if (rc == QO_NO_MORE_ROWS) {
    *status = db_instance_status_of_row(false, false, 0);
    return 0;
  }
  // A lost connection still sets a status, 3, next to the error, so the caller can report both.
  if (rc == QO_DB_CONNECTION_LOST || rc == QO_INVALID_DATABASE) {
    *status = 3;
    return QO_DB_CONNECTION_LOST;
  }
  if (rc != 0) return rc;
  int null = 0;
  int32_t value = 0;
  if ((rc = cursor.getInt(1, &null, &value)) != 0) return rc;
  *status = db_instance_status_of_row(true, null != 0, value);
  return 0;
}

// A missing row or a null value reads as status 1; a stored 2 comes back as 2.
int32_t db_instance_status_of_row(bool found, bool null, int32_t value) { return found && !null ? value : 1; }

}  // namespace vyr::common
