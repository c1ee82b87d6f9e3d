// Every adds and deletes row of a list of states removed from a multiversioned Informix
// table, when the states are deleted: the list is read as numbers and written again, both
// deletes stay in the caller's transaction, which ends them (or takes them back after a
// failure of either).
// Informix collects no orphaned rasters or documents here, so a table with a raster or
// an XML column is refused rather than left with values no row holds.
#include <new>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend_api.h"
#include "vyr/cli/versioning/delta_rows.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

extern "C" {

int DB_registered_table_remove_state_list(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* state_list) {
  using namespace vyr::informix;
  using U = std::u16string;
  if (!inst || !reg || !state_list) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (reg->object_flags & (DB_REG_RASTER | DB_REG_XML)) return QO_OPERATION_NOT_AVAILABLE;
  try {
    std::vector<int64_t> ids;
    if (int rc = vyr::cli::db_delta_parse_state_list(state_list, &ids)) return rc;
    if (ids.empty()) return 0;
    const U list = vyr::cli::db_delta_state_list_text(ids);
    const U adds = db_make_delta_table_name(inst, u'a', reg->registration_id, reg->database_name, reg->owner);
    const U deletes = db_make_delta_table_name(inst, u'd', reg->registration_id, reg->database_name, reg->owner);
    const std::pair<U, const char16_t*> steps[] = {{adds, u"VYR_STATE_ID"}, {deletes, u"DELETED_AT"}};
    for (const auto& [table, column] : steps) {
      int rc = db_execute_ddlsql(inst, u"DELETE FROM " + table + u" WHERE " + column + u" IN (" + list + u")", true,
                                 kKeepOpen);
      if (rc == 0 || rc == kNoRowTouched) continue;
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "DB_registered_table_remove_state (%U,(%U)) Execute Immediate error (%d).\n", table.c_str(),
                       list.c_str(), rc);
      return rc == QO_TABLE_NOEXIST || rc == QO_NO_PERMISSIONS ? rc : QO_DB_IO_ERROR;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// One state's rows, as a list of its one id.
int DB_registered_table_remove_state(DB_INSTANCE* inst, const DB_REGINFO* reg, int64_t state_id) {
  try {
    const std::u16string list = vyr::core::widen(std::to_string(state_id));
    return DB_registered_table_remove_state_list(inst, reg, list.c_str());
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
