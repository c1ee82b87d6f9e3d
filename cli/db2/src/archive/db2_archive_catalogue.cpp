// The archive catalogue on DB2: an archiving table's row of VYR_ARCHIVES read on the
// autonomous connection, which ends its own transaction, with both tables named from
// their registrations.
#include <algorithm>
#include <cstring>
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "vyr/archive_record.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/cli/versioning/archive_catalogue.h"
#include "vyr/common/backend.h"
#include "vyr/common/cursor.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace {

using U = std::u16string;

// The server's registration cache when it is there; without hooks the registry is read.
int registration_by_id(DB_INSTANCE* inst, int32_t id, DB_REGINFO* out) {
  std::memset(out, 0, sizeof *out);
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (h.registration_by_id_hook) return h.registration_by_id_hook(h.server_context, id, out);
  return vyr::common::backend().shared_state_store().registration_get_by_id(inst, id, out);
}

// The name is built in a buffer twice the field's length and measured before the copy, so one that
// is too long gives QO_INVALID_NAME and leaves the field untouched. A length equal to
// DB_ARCHIVE_TABLE_LEN is refused too, since the terminator needs the last place.
int name_into(const DB_REGINFO& reg, VYRWCHAR* field) {
  VYRWCHAR name[DB_ARCHIVE_TABLE_LEN * 2] = {};
  if (int rc = DB_table_make_name(reg.database_name, reg.owner, reg.table_name, name)) return rc;
  if (std::char_traits<VYRWCHAR>::length(name) >= DB_ARCHIVE_TABLE_LEN) return QO_INVALID_NAME;
  std::char_traits<VYRWCHAR>::copy(field, name, std::char_traits<VYRWCHAR>::length(name) + 1);
  return 0;
}

}  // namespace

// Looks the row up by archiving_id when that is positive, otherwise by history_id;
// DB_archive_create_history passes -1 for the second to ask whether a table archives already.
// QO_NOT_ARCHIVED means no row matched. After a later failure out may be partly filled, so only a
// return of 0 makes it usable.
extern "C" int DB_archive_get_info(DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id,
                                   DB_ARCHIVE_INFO* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  std::memset(out, 0, sizeof *out);
  const bool by_archiving = archiving_id > 0;
  const U sql = u"SELECT   archiving_regid,   history_regid,   from_date,   to_date,   archive_date,   archive_flags "
                u"FROM " +
                vyr::db2::db_make_system_table_name(inst, vyr::db2::SystemTable::kArchives) +
                (by_archiving ? u" WHERE archiving_regid = ?" : u" WHERE history_regid = ?");
  const vyr::common::CursorParam param[] = {{DB_CT_INTEGER, 4}};
  int32_t archiving = 0, history = 0;
  vyr::common::CursorTime date;
  vyr::odbc::CliCursor st;
  int rc = st.prepareWithParams(inst, nullptr, sql, param, vyr::common::CursorRole::kAutonomous);
  if (rc == 0) rc = st.setInt(1, 0, by_archiving ? archiving_id : history_id);
  if (rc == 0) rc = st.execute();
  int null = 0;
  if (rc == 0) rc = st.getInt(1, &null, &archiving);
  if (rc == 0) rc = st.getInt(2, &null, &history);
  if (rc == 0) rc = st.getWString(3, &null, out->from_date, DB_ARCHIVE_COLUMN_LEN);
  if (rc == 0) rc = st.getWString(4, &null, out->to_date, DB_ARCHIVE_COLUMN_LEN);
  if (rc == 0) rc = st.getDate(5, &null, &date);
  if (rc == 0) rc = st.getInt64(6, &null, &out->archive_flags);
  // The autonomous statement commits its connection as it is closed; a failed read is
  // rolled back first.
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    // The read's error goes to the instance before the rollback, so the caller finds the failure
    // that stopped the read. A missing row is an ordinary answer and skips this block.
    vyr::db2::db_instance_set_cursor_xerr(inst, st.lastError());
    (void)st.rollback();
  }
  st.close();
  if (rc == QO_NO_MORE_ROWS) return QO_NOT_ARCHIVED;
  if (rc != 0) return rc;
  DB_REGINFO reg;
  if ((rc = registration_by_id(inst, archiving, &reg)) != 0) return rc;
  if ((rc = name_into(reg, out->table_name)) != 0) return rc;
  // reg is reused, so from here it describes the history table, and the row-id column copied below
  // is that table's. A table archived in place has its own id in both columns, such as 57 and 57,
  // and gets the same name twice.
  if ((rc = registration_by_id(inst, history, &reg)) != 0) return rc;
  if ((rc = name_into(reg, out->history_table_name)) != 0) return rc;
  std::memcpy(out->history_rowid_column, reg.rowid_column,
              std::min(sizeof out->history_rowid_column, sizeof reg.rowid_column));
  // The copy is cut to the smaller of the two fields and may end without a terminator.
  out->history_rowid_column[DB_ARCHIVE_COLUMN_LEN - 1] = 0;
  out->archive_date = vyr::cli::db_archive_date_seconds(date);
  return 0;
}
