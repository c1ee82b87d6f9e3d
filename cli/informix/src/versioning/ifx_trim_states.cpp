// A stretch of a lineage trimmed onto its high state on Informix, through the CLI builds'
// trim: the kept states' surviving rows become the high state's and the trimmed states'
// rows go, in a unit of work of its own committed by its last statement and tried again
// while the DBMS picks it as a deadlock's victim. Informix compares (row id, state)
// pairs as "rowid-state" texts. Informix collects no orphaned rasters or documents here,
// so a table with a raster or an XML column is left as it is.
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "catalog/ifx_primary_calls.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "tables/ifx_table_create.h"
#include "versioning/ifx_lineage_texts.h"
#include "versioning/ifx_trim_states.h"
#include "vyr/backend/save_trim.h"
#include "vyr/backend_api.h"
#include "vyr/cli/versioning/delta_rows.h"
#include "vyr/cli/versioning/state_trim.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

using U = std::u16string;

U trim_num(int64_t v) { return vyr::core::widen(std::to_string(v)); }

}  // namespace

U db_trim_kept_adds_update(const U& adds, const U& deletes, const U& r, const U& l, const U& p) {
  return u"UPDATE " + adds + u" SET VYR_STATE_ID = " + p + u" WHERE VYR_STATE_ID IN (" + l + u") AND " + r +
         u" || '-' || VYR_STATE_ID NOT IN (SELECT VYR_DELETES_ROW_ID || '-' || VYR_STATE_ID FROM " + deletes +
         u" WHERE DELETED_AT IN (" + l + u"))";
}

namespace {

// One attempt: the statements in order, the last committing the whole; a failure rolls
// back with its error kept and gives -37, -25 or -51.
int trim_once(DB_INSTANCE* inst, const U& business, const U& parent, const std::vector<vyr::cli::TrimStatement>& steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    const bool last = i + 1 == steps.size();
    int rc = db_execute_ddlsql(inst, steps[i].sql, true, last ? kCommitAfter : kKeepOpen);
    if (rc == 0 || rc == kNoRowTouched) continue;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_registered_table_trim_state (%U,%U) Execute Immediate error (%d).\n", business.c_str(),
                     parent.c_str(), rc);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s", steps[i].what);
    const DB_XERR kept = inst->common.xerr;
    (void)cli_profile().rollback_primary(inst);
    inst->common.xerr = kept;
    return rc == QO_TABLE_NOEXIST || rc == QO_NO_PERMISSIONS ? rc : QO_DB_IO_ERROR;
  }
  return 0;
}

}  // namespace

}  // namespace vyr::informix

extern "C" {

// The stretch is the high state's lineage from the start state on and the trimmed states
// their ids, both written again from their numbers; only the first record's lineage name
// is read, the texts of the others are not.
int DB_registered_table_trim_states(DB_INSTANCE* inst, const DB_REGINFO* reg, int64_t high, int64_t start, int32_t,
                                    const VYRWCHAR* trimmed_list, const DB_LINEAGE_SUBQUERY* k1,
                                    const DB_LINEAGE_SUBQUERY*, const DB_LINEAGE_SUBQUERY*,
                                    const DB_LINEAGE_SUBQUERY*, int32_t high_is_leaf) {
  using namespace vyr::informix;
  if (!inst || !reg || !trimmed_list || !k1) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (start < 0 || start > high) return QO_INVALID_PARAM_VALUE;
  if (reg->object_flags & (DB_REG_RASTER | DB_REG_XML)) return QO_OPERATION_NOT_AVAILABLE;
  try {
    const U rowid = vyr::core::wstr(reg->rowid_column);
    if (!db_ddl_identifier_ok(rowid)) return QO_INVALID_PARAM_VALUE;
    VYRWCHAR business[DB_REGINFO_NAME_LEN * 2 + DB_REGINFO_TABLE_LEN + 3] = {};
    if (int rc = DB_table_make_name(reg->database_name, reg->owner, reg->table_name, business)) return rc;
    const U adds = db_make_delta_table_name(inst, u'a', reg->registration_id, reg->database_name, reg->owner);
    const U deletes = db_make_delta_table_name(inst, u'd', reg->registration_id, reg->database_name, reg->owner);
    // The trimmed states; none trims nothing (no state has id -1).
    U removed = u"-1";
    if (trimmed_list[0]) {
      std::vector<int64_t> ids;
      if (int rc = vyr::cli::db_delta_parse_state_list(trimmed_list, &ids)) return rc;
      removed = vyr::cli::db_delta_state_list_text(ids);
    }
    VYRWCHAR* stretch = nullptr;
    int rc = db_lineage_text(inst, LineageBounds{k1->lineage_name, high, start, true, true}, &stretch);
    const U kept = stretch ? vyr::core::wstr(stretch) : U();
    std::free(stretch);
    if (rc != 0) return rc;
    const U parent = trim_num(high);
    const std::vector<vyr::cli::TrimStatement> steps = vyr::cli::db_trim_state_statements(
        db_trim_kept_adds_update, adds, deletes, rowid, kept, removed, parent, high_is_leaf != 0);
    // The trim starts a unit of work of its own.
    if ((rc = ifx_primary_calls().commit(inst)) != 0) return rc;
    const U name = vyr::core::wstr(business);
    rc = vyr::cli::db_trim_states_attempts(inst, inst->retry_pause_ms,
                                           [&]() { return trim_once(inst, name, parent, steps); });
    if (rc != 0) vyr::cli::db_trim_states_log_failure(inst, rc);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
