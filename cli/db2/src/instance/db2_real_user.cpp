// The session's user as DB2 names it (a file of its own: the z/OS build asks its own way).
#include "instance/db2_real_user.h"

#include <string>

#include "catalog/db2_names.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

// "SELECT RTRIM(CURRENT_USER) ..." into the current user, delimited where it must be.
int read_real_user(DB_INSTANCE* inst) {
  vyr::odbc::CliCursor st;
  int rc = st.prepare(inst, nullptr, u"SELECT RTRIM(CURRENT_USER) FROM SYSIBM.SYSDUMMY1");
  // The execution makes the first row current.
  if (rc == 0) rc = st.execute();
  VYRWCHAR user[kUserLen] = {};
  int ind = 0;
  if (rc == 0) rc = st.getWString(1, &ind, user, kUserLen);
  st.close();
  if (rc != 0) return rc == QO_NO_MORE_ROWS ? QO_DB_IO_ERROR : rc;
  const std::u16string name = vyr::core::wstr(user);
  if (db_identifier_needs_quotes(name)) {
    // A delimited name of 30 characters does not fit the user's width.
    if (name.size() == 30) return QO_FAILURE;
    vyr::core::wcopy(inst->current_user, kUserLen, db_delimited_identifier(name));
  } else {
    vyr::core::wcopy(inst->current_user, kUserLen, name);
  }
  return 0;
}

}  // namespace vyr::db2
