#include "vyr/cli/shared_state/registration_by_binds.h"

#include <cstring>
#include <span>

#include "vyr/cli/shared_state/registration_reads.h"
#include "vyr/column_def.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

namespace {

template <typename Bind>
int read_registration(const RegistrationByBinds& build, DB_INSTANCE* inst, const std::u16string& condition,
                      std::span<const vyr::common::CursorParam> params, Bind bind, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  vyr::odbc::CliCursor st;
  int rc = st.prepareWithParams(inst, nullptr, build.select(inst) + condition, params);
  if (rc == 0) rc = bind(st);
  if (rc == 0) rc = st.execute();
  if (rc == 0) rc = db_registration_read_row(st, out, 2, 3, 4);
  st.close();
  if (rc == QO_NO_MORE_ROWS) {
    *out = DB_REGINFO{};
    return QO_TABLE_NOREGISTERED;
  }
  if (rc != 0) {
    *out = DB_REGINFO{};
    return build.failed(inst, st.lastError(), rc);
  }
  std::memcpy(out->tag, "ReG", 4);
  if (out->imv_view_name[0] && build.view_gone && build.view_gone(inst, *out)) out->imv_view_name[0] = 0;
  return 0;
}

}  // namespace

int db_registration_get_by_id(const RegistrationByBinds& build, DB_INSTANCE* inst, int32_t registration_id,
                              DB_REGINFO* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  const vyr::common::CursorParam params[] = {{DB_CT_INTEGER, 4}};
  return read_registration(build, inst, u"registration_id = ?", params,
                           [&](vyr::odbc::CliCursor& st) { return st.setInt(1, 0, registration_id); }, out);
}

int db_registration_get_by_parts(const RegistrationByBinds& build, DB_INSTANCE* inst, const VYRWCHAR* database,
                                 const VYRWCHAR* owner, const VYRWCHAR* table, DB_REGINFO* out) {
  if (!inst || !database || !owner || !table || !out) return QO_INVALID_POINTER;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 160}};
  return read_registration(build, inst, u"database_name = ? AND owner = ? AND table_name = ?", params,
                           [&](vyr::odbc::CliCursor& st) {
                             int rc = st.setWString(1, 0, database);
                             if (rc == 0) rc = st.setWString(2, 0, owner);
                             if (rc == 0) rc = st.setWString(3, 0, table);
                             return rc;
                           },
                           out);
}

}  // namespace vyr::cli
