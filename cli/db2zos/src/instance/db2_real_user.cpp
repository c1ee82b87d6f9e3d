// The session's user as DB2 for z/OS names it (USER), delimited where it must be; a
// delimited name must fit the user's 32 characters with its quotes.
#include "instance/db2_real_user.h"

#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

// The widest name that still fits the user's field once delimited.
constexpr size_t kDelimitedUserMax = 29;

}  // namespace

int read_real_user(DB_INSTANCE* inst) {
  vyr::odbc::CliCursor st;
  int rc = st.prepare(inst, nullptr, u"SELECT RTRIM(USER) FROM SYSIBM.SYSDUMMY1");
  // The execution makes the first row current.
  if (rc == 0) rc = st.execute();
  VYRWCHAR user[kUserLen] = {};
  int ind = 0;
  if (rc == 0) rc = st.getWString(1, &ind, user, kUserLen);
  if (rc != 0) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  st.close();
  const std::u16string name = vyr::core::wstr(user);
  if (!db_identifier_needs_quotes(name)) {
    vyr::core::wcopy(inst->current_user, kUserLen, name);
    return 0;
  }
  if (name.size() > kDelimitedUserMax) return QO_FAILURE;
  vyr::core::wcopy(inst->current_user, kUserLen, db_delimited_identifier(name));
  return 0;
}

}  // namespace vyr::db2
