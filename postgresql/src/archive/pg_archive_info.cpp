// The archive catalogue row of an archiving table or of a history table, with the
// names of both tables taken from their registrations.
#include <cstring>
#include <string>

#include "statement/pg_cursor.h"
#include "statement/pg_names.h"
#include "registry/pg_registration.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/archive_record.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

int registration(DB_INSTANCE* inst, int32_t id, DB_REGINFO* out) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  return h.registration_by_id_hook ? h.registration_by_id_hook(h.server_context, id, out)
                                   : db_registry_get_by_id(inst, id, out);
}

}  // namespace
}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" int DB_archive_get_info(DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id,
                                   DB_ARCHIVE_INFO* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  std::memset(out, 0, sizeof *out);
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  static const PgParamDef defs[1] = {{PG_CT_INTEGER, 4}};
  std::u16string sql = from_utf8(
      "SELECT archiving_regid, history_regid, from_date, to_date, archive_date, archive_flags FROM " +
      db_systab_name(inst, "vyr_archives") + (archiving_id > 0 ? " WHERE archiving_regid = $1" : " WHERE history_regid = $1"));
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 1, defs);
  if (rc == 0) rc = cur.setInt(1, 0, archiving_id > 0 ? archiving_id : history_id);
  if (rc == 0) rc = cur.executeDiscard();
  int ind = 0;
  if (rc == 0) {
    cur.getInt(1, &ind, &out->archiving_regid);
    cur.getInt(2, &ind, &out->history_regid);
    cur.getWString(3, &ind, out->from_date, DB_ARCHIVE_COLUMN_LEN);
    cur.getWString(4, &ind, out->to_date, DB_ARCHIVE_COLUMN_LEN);
    cur.getInt64(5, &ind, &out->archive_date);
    cur.getInt64(6, &ind, &out->archive_flags);
  }
  cur.close();
  db_trans_commit_secondary(inst);
  if (rc == QO_NO_MORE_ROWS) return QO_NOT_ARCHIVED;  // neither archiving nor a history table
  if (rc != 0) return rc;
  DB_REGINFO reg;
  VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
  if ((rc = registration(inst, out->archiving_regid, &reg)) != 0) return rc;
  if ((rc = DB_table_make_name(reg.database_name, reg.owner, reg.table_name, name)) != 0) return rc;
  std::u16string full = name;
  if (full.size() >= DB_ARCHIVE_TABLE_LEN) return QO_INVALID_NAME;
  std::memcpy(out->table_name, full.c_str(), (full.size() + 1) * sizeof(VYRWCHAR));
  if ((rc = registration(inst, out->history_regid, &reg)) != 0) return rc;
  if ((rc = DB_table_make_name(reg.database_name, reg.owner, reg.table_name, name)) != 0) return rc;
  full = name;
  if (full.size() >= DB_ARCHIVE_TABLE_LEN) return QO_INVALID_NAME;
  std::memcpy(out->history_table_name, full.c_str(), (full.size() + 1) * sizeof(VYRWCHAR));
  std::memcpy(out->history_rowid_column, reg.rowid_column, sizeof reg.rowid_column);
  return 0;
}
