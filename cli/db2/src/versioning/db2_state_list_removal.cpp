// Every adds and deletes row of a list of states removed from a multiversioned DB2 table,
// as one unit of work: the list is read as numbers and written again, and a failure
// takes both deletes back. The rasters and documents the removed adds rows held are
// collected before they go and those no row holds any more deleted after, in the same
// unit; every log file goes on every path.
#include <string>
#include <vector>

#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "registry/db2_delta_rows.h"
#include "tables/db2_metadata_calls.h"
#include "versioning/db2_removed_rasters.h"
#include "versioning/db2_xml_state_logs.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend_api.h"
#include "vyr/cli/versioning/base_steps.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

extern "C" {

int DB_registered_table_remove_state_list(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* state_list) {
  if (!inst || !reg || !state_list) return QO_INVALID_POINTER;
  vyr::db2::db_instance_xerr_clear(inst);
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
    // The removed adds rows' rasters and documents, read while the rows are there.
    const vyr::db2::Db2DeltaNames names = vyr::db2::db_delta_names(inst, *reg);
    vyr::db2::Db2RemovedRasters rasters(inst, *reg);
    vyr::db2::Db2XmlLogs documents(inst, *reg);
    if (rc == 0) rc = rasters.collect_where(names.adds, u"VYR_STATE_ID IN (" + list + u")");
    if (rc == 0) rc = vyr::db2::db_xml_deleted_logfiles_by_ids(names, list, &documents);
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
    if (rc == 0) rc = rasters.remove_orphans();
    if (rc == 0) rc = documents.delete_orphans();
    if ((rc = unit.end(rc)) == 0) documents.finish();
    return rc;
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
