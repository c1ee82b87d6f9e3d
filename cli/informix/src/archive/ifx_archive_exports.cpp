// Archiving exports on Informix. Archiving in place is switched on or off as one unit of
// work on the primary connection: it commits when every step went through and rolls
// back on any failure, so the table is left as it was. A client's open transaction would
// end with that commit, so it is refused. A history table of its own is made like the
// table (its DDL commits as it runs) and dropped again when a later step fails.
#include <new>

#include "archive/ifx_archive_catalogue.h"
#include "archive/ifx_archive_in_place.h"
#include "connection/ifx_instance.h"
#include "tables/ifx_table_create.h"
#include "versioning/ifx_table_like.h"
#include "vyr/archive_record.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

// The unit's end: committed after success, rolled back after a failure (whose code stays).
int unit_end(DB_INSTANCE* inst, int rc) {
  if (rc != 0) {
    (void)DB_trans_updt_rollback(inst);
    return rc;
  }
  return DB_trans_updt_commit(inst);
}

}  // namespace

extern "C" int DB_archive_create_history(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* history_table,
                                         const VYRWCHAR* from_column, const VYRWCHAR* to_column,
                                         int64_t start_time) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  if (inst->user_trans_active) return QO_TRANS_IN_PROGRESS;
  try {
    if (reg->database_name[0] &&
        !vyr::core::wequal_nocase(vyr::core::wstr(reg->database_name), vyr::core::wstr(inst->current_database)))
      return QO_INVALID_DATABASE;
    if (history_table && history_table[0]) {
      // The history table is a copy of the business table with the two date columns;
      // a failure after it exists drops it again.
      if (!from_column || !to_column || !from_column[0] || !to_column[0]) return QO_INVALID_POINTER;
      for (const VYRWCHAR* name : {history_table, from_column, to_column})
        if (!vyr::informix::db_ddl_identifier_ok(vyr::core::wstr(name))) return QO_INVALID_NAME;
      // A table archives once: its flag or its catalogue row says it does already.
      if (reg->object_flags & DB_REG_ARCHIVING) return QO_ALREADY_ARCHIVING;
      DB_ARCHIVE_INFO known{};
      const int found = DB_archive_get_info(inst, reg->registration_id, -1, &known);
      if (found == 0) return QO_ALREADY_ARCHIVING;
      if (found != QO_NOT_ARCHIVED) return found;
      return unit_end(inst, vyr::informix::S_create_table_like(inst, *reg, vyr::informix::kTableLikeHistory,
                                                               vyr::core::wstr(history_table), false,
                                                               vyr::core::wstr(from_column),
                                                               vyr::core::wstr(to_column)));
    }
    return unit_end(inst, vyr::informix::S_archive_enable_in_place(inst, reg, start_time));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

extern "C" int DB_archive_delete(DB_INSTANCE* inst, int32_t archiving_id, const DB_REGINFO* history,
                                 int32_t /*option*/) {
  if (!inst || !history) return QO_INVALID_POINTER;
  if (inst->user_trans_active) return QO_TRANS_IN_PROGRESS;
  try {
    // A table archived in place has no history registration.
    int rc = history->registration_id == 0 ? vyr::informix::S_archive_disable_in_place(inst, archiving_id) : 0;
    // The catalogue row goes before the table's change commits: a refusal leaves both.
    if (rc == 0) rc = vyr::informix::S_sp_archive_def_delete(inst, archiving_id);
    return unit_end(inst, rc);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
