// Every adds and deletes row of a list of states removed from a multiversioned DB2 table,
// as one unit of work: the list is read as numbers and written again, and a failure
// takes both deletes back.
#include <string>
#include <vector>

#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "tables/db2_metadata_calls.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend_api.h"
#include "vyr/cli/versioning/base_steps.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

extern "C" {

// The rasters and XML documents that only the removed rows use would need their ids
// collected first, which this build does not offer: such a table is refused (-1008)
// before anything changes.
int DB_registered_table_remove_state_list(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* state_list) {
  if (!inst || !reg || !state_list) return QO_INVALID_POINTER;
  vyr::db2::db_instance_xerr_clear(inst);
  if (reg->object_flags & (DB_REG_RASTER | DB_REG_XML)) return QO_OPERATION_NOT_AVAILABLE;
  try {
    using Text = std::u16string;
    Text list;
    std::vector<int64_t> ids;
    if (int rc = vyr::cli::db_base_id_list(state_list, &list, &ids)) return rc;
    if (ids.empty()) return 0;
    if (!reg->owner[0] || DB_check_identifier(inst, reg->owner) != 0) return QO_INVALID_NAME;
    const Text suffix = vyr::core::widen(std::to_string(reg->registration_id));
    const Text owner = vyr::core::wstr(reg->owner);
    const std::pair<Text, const char16_t*> deletes[] = {{owner + u".A" + suffix, u"VYR_STATE_ID"},
                                                        {owner + u".D" + suffix, u"DELETED_AT"}};
    vyr::db2::Db2WriteUnit unit(inst);
    int rc = unit.begin();
    for (const auto& [table, column] : deletes) {
      if (rc != 0) break;
      rc = vyr::db2::db_execute_ddlsql(inst, u"DELETE FROM " + table + u" WHERE " + column + u" IN (" + list + u")",
                                       true, vyr::db2::kDb2KeepOpen);
      if (rc == vyr::db2::kDb2NoRow) rc = 0;
      if (rc == 0) continue;
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "DB_registered_table_remove_state (%U,(%U)) Execute Immediate error (%d).\n", table.c_str(),
                       list.c_str(), rc);
      if (rc != QO_TABLE_NOEXIST && rc != QO_NO_PERMISSIONS) {
        inst->common.xerr.dbms_code = inst->common.xerr.dbms_code ? inst->common.xerr.dbms_code : rc;
        rc = QO_DB_IO_ERROR;
      }
      inst->common.xerr.code = rc;
    }
    return unit.end(rc);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// One state's rows, as a list of its one id.
int DB_registered_table_remove_state(DB_INSTANCE* inst, const DB_REGINFO* reg, int64_t state_id) {
  try {
    const std::u16string list = vyr::core::widen(std::to_string(state_id));
    return DB_registered_table_remove_state_list(inst, reg, list.c_str());
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
