// Listed rows of a multiversioned table moved between states on Informix, through the
// CLI builds' bound row moves: the row ids in working log files whose data tables the
// statements join, the versioned reads' values bound in marker order. Informix collects
// no orphaned rasters or documents of removed rows here, so a table with a raster or an
// XML column is left as it is.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/ifx_log_names.h"
#include "catalog/ifx_names.h"
#include "catalog/ifx_primary_calls.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "tables/ifx_table_create.h"
#include "versioning/ifx_bound_statement.h"
#include "versioning/ifx_version_sql.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/cli/versioning/bound_state_rows.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

using U = std::u16string;

// The business table under the registration's own database and owner, its delta tables,
// the row-id column as checked: the statements paste them.
int move_names(DB_INSTANCE* inst, const DB_REGINFO& r, vyr::cli::BoundMoveNames* n) {
  VYRWCHAR business[DB_REGINFO_NAME_LEN * 2 + DB_REGINFO_TABLE_LEN + 3] = {};
  if (int rc = DB_table_make_name(r.database_name, r.owner, r.table_name, business)) return rc;
  const U rowid = vyr::core::wstr(r.rowid_column);
  const U table = vyr::core::wstr(r.table_name);
  if (!db_ddl_identifier_ok(rowid) || !db_ddl_identifier_ok(table)) return QO_INVALID_PARAM_VALUE;
  *n = vyr::cli::BoundMoveNames{vyr::core::wstr(business),
                                db_make_delta_table_name(inst, u'a', r.registration_id, r.database_name, r.owner),
                                db_make_delta_table_name(inst, u'd', r.registration_id, r.database_name, r.owner),
                                rowid, table};
  return 0;
}

int versioned_rows(DB_INSTANCE* inst, DB_STATE_SELECT& select, const U& business, U* out) {
  VYRWCHAR* text = nullptr;
  const int rc = db_state_select_generate_sql(inst, nullptr, &select, nullptr, business.c_str(), nullptr, 0, 0, &text);
  if (rc == 0) *out = text ? vyr::core::wstr(text) : U();
  std::free(text);
  return rc;
}

// The adds table's columns in its order: each one the statements can paste, else -66;
// none is -37.
int column_names(DB_INSTANCE* inst, const U&, const DB_REGINFO& r, std::vector<U>* out) {
  out->clear();
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  // Described by its plain name: the describe takes no quoted owner.
  const U adds = db_make_registration_object_name(u"a", r.registration_id, r.database_name, r.owner);
  int rc = DB_table_describe(inst, adds.c_str(), nullptr, &count, &defs);
  for (int16_t i = 0; rc == 0 && i < count; ++i) {
    const U name = vyr::core::wstr(defs[i].name);
    if (!db_ddl_identifier_ok(name)) rc = QO_INVALID_PARAM_VALUE;
    out->push_back(name);
  }
  std::free(defs);
  if (rc == 0 && out->empty()) rc = QO_TABLE_NOEXIST;
  return rc;
}

const vyr::cli::BoundRowMovePolicy kRowMoves = {
    move_names,
    versioned_rows,
    S_execute_bound_stmt,
    db_bound_read_ids,
    column_names,
    [](DB_INSTANCE* inst, const DB_LOGFILE_INFO& log) {
      return db_make_logfile_data_table_name(inst, &log, nullptr, inst->current_user);
    },
    // A standalone log file without a data id holds its ids alone.
    [](const DB_LOGFILE_INFO& log) { return !((log.flags & DB_LOG_STANDALONE) && log.data_id <= 0); },
    [](DB_INSTANCE* inst) { return ifx_primary_calls().commit(inst); },
    [](DB_INSTANCE* inst) { (void)cli_profile().rollback_primary(inst); },
    kKeepOpen,
    DB_LOG_ROWID | DB_LOG_DELETE_BY_ID,
    nullptr,
    nullptr,
};

// Rasters and XML documents the removed rows held would need their orphans collected,
// which this build does not do.
bool keeps_side_objects(const DB_REGINFO* r) { return r && (r->object_flags & (DB_REG_RASTER | DB_REG_XML)); }

}  // namespace

}  // namespace vyr::informix

extern "C" {

int DB_registered_table_copy_state_rows(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t source, const VYRWCHAR*,
                                        int64_t source_lineage_name, int64_t target, const VYRWCHAR*,
                                        int64_t target_lineage_name, const int64_t* row_ids, int64_t count) {
  if (vyr::informix::keeps_side_objects(r)) return QO_OPERATION_NOT_AVAILABLE;
  return vyr::cli::db_bound_copy_state_rows(vyr::informix::kRowMoves, inst, r, source, source_lineage_name, target,
                                            target_lineage_name, row_ids, count);
}

int DB_registered_table_restore_rows(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t state, const int64_t* row_ids,
                                     int32_t count) {
  if (vyr::informix::keeps_side_objects(r)) return QO_OPERATION_NOT_AVAILABLE;
  return vyr::cli::db_bound_restore_rows(vyr::informix::kRowMoves, inst, r, state, row_ids, count);
}

}  // extern "C"
