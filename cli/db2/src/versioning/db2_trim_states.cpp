// A stretch of a lineage trimmed onto its high state: the surviving rows of the stretch
// become the high state's and the trimmed states' rows go, in a unit of work of its own
// that is tried again while DB2 picks it as a deadlock's victim. The rasters and
// documents only the trimmed rows held are deleted once it stands, and committed.
#include <new>
#include <string>

#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "registry/db2_delta_rows.h"
#include "stream/db2_lineage_texts.h"
#include "tables/db2_metadata_calls.h"
#include "transactions/db2_transactions.h"
#include "versioning/db2_removed_rasters.h"
#include "versioning/db2_state_changes.h"
#include "versioning/db2_xml_state_logs.h"
#include "vyr/backend/save_trim.h"
#include "vyr/cli/versioning/state_trim.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

extern "C" {

// The stretch is the high state's lineage from the start state on, written from its
// numbers; only the first record's lineage name is read, the texts of the others are not.
int DB_registered_table_trim_states(DB_INSTANCE* inst, const DB_REGINFO* reg, int64_t high, int64_t start, int32_t,
                                    const VYRWCHAR* trimmed_list, const DB_LINEAGE_SUBQUERY* k1,
                                    const DB_LINEAGE_SUBQUERY*, const DB_LINEAGE_SUBQUERY*,
                                    const DB_LINEAGE_SUBQUERY*, int32_t high_is_leaf) {
  using namespace vyr::db2;
  if (!inst || !reg || !trimmed_list || !k1) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  if (start < 0 || start > high) return QO_INVALID_PARAM_VALUE;
  try {
    Db2SqlText stretch;
    int rc = db_lineage_string_head(stretch, vyr::cli::SqlPiece(k1->lineage_name));
    if (rc == 0)
      rc = vyr::cli::db_sql_group(&stretch.s, {"l.lineage_id <= ", vyr::cli::SqlPiece(high), " AND l.lineage_id >= ",
                                               vyr::cli::SqlPiece(start)});
    if (rc != 0) return rc;
    const std::u16string kept = vyr::core::wstr(stretch.s.text);
    // The trim starts a unit of work of its own.
    if ((rc = db_commit_ddlsql(inst)) != 0) return rc;
    int32_t first_call = 0;
    Db2RemovedRasters rasters(inst, *reg);
    Db2XmlLogs documents(inst, *reg);
    rc = vyr::cli::db_trim_states_attempts(inst, inst->retry_pause_ms, [&]() {
      return db_registered_table_trim_state(inst, reg, high, kept.c_str(), trimmed_list, &first_call, high_is_leaf != 0,
                                            &rasters, &documents);
    });
    // The trimmed rows' rasters and documents no row holds any more, once the trim stands:
    // left to the caller's unit of work, or undone when one fails.
    // Inside a user transaction the clean-up goes back to its own savepoint, the trim and
    // the user's work kept for the user's commit.
    if (rc == 0 && (reg->object_flags & (DB_REG_RASTER | DB_REG_XML))) {
      const bool nested = db_trans_in_user_trans(inst) != 0;
      Db2WriteUnit cleanup(inst);
      rc = cleanup.begin();
      if (rc == 0) rc = rasters.remove_orphans();
      if (rc == 0) rc = documents.delete_orphans();
      if (rc == 0) {
        documents.finish();
        if (nested) rc = cleanup.end(0);
      } else {
        const DB_XERR kept_error = inst->common.xerr;
        if (nested) cleanup.end(rc);
        else db_rollback_ddlsql(inst);
        documents.discard();
        inst->common.xerr = kept_error;
      }
    }
    if (rc != 0) vyr::cli::db_trim_states_log_failure(inst, rc);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
