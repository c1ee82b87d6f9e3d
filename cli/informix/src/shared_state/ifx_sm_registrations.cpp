// The registrations the shared-state manager reads on Informix: one registry row of the
// engine's table by a condition whose values are bound, read on the primary connection.
#include <cstring>
#include <span>
#include <string>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "shared_state/ifx_sm_store.h"
#include "vyr/cli/shared_state/registration_reads.h"
#include "vyr/column_def.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

template <typename Bind>
int read_registration(DB_INSTANCE* inst, const std::u16string& condition,
                      std::span<const vyr::common::CursorParam> params, Bind bind, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  const std::u16string sql =
      u"SELECT registration_id, table_name, owner, database_name, rowid_column, description, object_flags, "
      u"registration_date, config_keyword, minimum_id, imv_view_name FROM " +
      db_make_system_table_name(inst, u"table_registry") + u" WHERE " + condition;
  vyr::odbc::CliCursor st;
  int rc = st.prepareWithParams(inst, nullptr, sql, params);
  if (rc == 0) rc = bind(st);
  if (rc == 0) rc = st.execute();
  if (rc == 0) rc = vyr::cli::db_registration_read_row(st, out, 2, 3, 4);
  if (rc == QO_NO_MORE_ROWS) {
    *out = DB_REGINFO{};
    return QO_TABLE_NOREGISTERED;
  }
  if (rc != 0) {
    *out = DB_REGINFO{};
    db_cli_set_instance_xerr(inst, st.lastError());
    return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
  }
  std::memcpy(out->tag, "ReG", 4);
  return 0;
}

}  // namespace

int InformixSharedStateStore::registration_get_by_id(DB_INSTANCE* inst, int32_t registration_id, DB_REGINFO* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  const vyr::common::CursorParam params[] = {{DB_CT_INTEGER, 4}};
  return read_registration(inst, u"registration_id = ?", params,
                           [&](vyr::odbc::CliCursor& st) { return st.setInt(1, 0, registration_id); }, out);
}

int InformixSharedStateStore::registration_get_by_parts(DB_INSTANCE* inst, const VYRWCHAR* database,
                                                        const VYRWCHAR* owner, const VYRWCHAR* table,
                                                        DB_REGINFO* out) {
  if (!inst || !database || !owner || !table || !out) return QO_INVALID_POINTER;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 128}};
  return read_registration(inst, u"database_name = ? AND owner = ? AND table_name = ?", params,
                           [&](vyr::odbc::CliCursor& st) {
                             int rc = st.setWString(1, 0, database);
                             if (rc == 0) rc = st.setWString(2, 0, owner);
                             if (rc == 0) rc = st.setWString(3, 0, table);
                             return rc;
                           },
                           out);
}

}  // namespace vyr::informix
