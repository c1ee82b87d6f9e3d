// The bound statements of the row moves between states on Informix: the versioned
// reads' recorded groups are walked in marker order, so the text alone decides what is
// bound where, then the caller's BIGINT and the log file's data id.
#include "versioning/ifx_bound_statement.h"

#include <string>
#include <vector>

#include "catalog/ifx_primary_calls.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_errors.h"
#include "connection/ifx_param_groups.h"
#include "connection/ifx_statement.h"
#include "versioning/ifx_version_sql.h"
#include "vyr/cli/versioning/bound_state_rows.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

using U = std::u16string;

// The values of the select's recorded groups, then `value` and `data_id`, numbered from 1.
int bound_values(DB_INSTANCE* inst, const DB_STATE_SELECT* select, const int64_t* value, const int32_t* data_id,
                 std::vector<BoundParam>* out) {
  // One counter runs through all groups and both trailing values. If the tables' groups use
  // markers 1 to 3, `value` becomes 4 and `data_id` 5; without `value`, `data_id` becomes 4.
  int16_t number = 1;
  if (select && select->tables) {
    ParamGroupSource source = db_lineage_group_source(inst);
    if (select->log) source.logfile_data_id = &select->log->data_id;
    for (int32_t t = 0; t < select->table_count; ++t) {
      const int32_t id = select->tables[t].registration_id;
      // An entry with no registration id adds no values and uses up no marker number.
      if (id == 0) continue;
      if (int rc = db_param_groups_values(db_param_list_find(inst, id), source, &number, out)) return rc;
    }
  }
  if (value) out->push_back({number++, true, *value});
  if (data_id) out->push_back({number++, false, *data_id});
  return 0;
}

// Prepared on the primary connection with the markers' types, and bound.
int prepare_bound(vyr::odbc::CliCursor& st, DB_INSTANCE* inst, const U& sql, const std::vector<BoundParam>& values) {
  // One type per value in the same order, so the prepared markers line up with what is bound: 8
  // bytes for a wide value, 4 otherwise.
  std::vector<vyr::common::CursorParam> params;
  for (const BoundParam& v : values)
    params.push_back(v.wide ? vyr::common::CursorParam{DB_CT_INT64, 8} : vyr::common::CursorParam{DB_CT_INTEGER, 4});
  int rc = db_open_and_prepare_cursor(st, inst, sql, params);
  if (rc == 0 && (rc = db_bind_param_groups(&st, values)) != 0) db_cli_set_instance_xerr(inst, st.lastError());
  return rc;
}

}  // namespace

int S_execute_bound_stmt(DB_INSTANCE* inst, const U& sql, const int64_t* value, const DB_STATE_SELECT* select,
                         const int32_t* data_id, int commit_kind, const U& context) {
  if (!inst) return QO_INVALID_POINTER;
  // Cleared first, so a failure does not leave the previous statement's count behind.
  inst->rows_affected = 0;
  std::vector<BoundParam> values;
  // This code goes back as it is, without the logging and SQLSTATE mapping that prepare and
  // execute failures get below.
  if (int rc = bound_values(inst, select, value, data_id, &values)) return rc;
  vyr::odbc::CliCursor st;
  int rc = prepare_bound(st, inst, sql, values);
  bool prepared = rc == 0;
  int32_t rows = 0;
  if (prepared) {
    rc = st.executeCount(&rows);
    // Touching no row counts as success, so commit kinds 1 and 3 still commit.
    if (rc == QO_NO_MORE_ROWS || rc == kNoRowTouched) rc = 0;
    if (rc != 0) db_cli_set_instance_xerr(inst, st.lastError());
  }
  if (rc == 0) {
    // Set before the commit, so the count stays in place even when the commit fails.
    inst->rows_affected = rows;
    if (commit_kind == 1 || commit_kind == 3) return ifx_primary_calls().commit(inst) == 0 ? 0 : QO_DB_IO_ERROR;
    return 0;
  }
  // Reached by failed prepares, binds and executes alike. The cursor's own code goes to the log;
  // the caller's code is chosen from the SQLSTATE.
  const vyr::common::CursorError error = st.lastError();
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_execute_bound_stmt (\"%U\") Execute Immediate error (%d).\n",
                   sql.c_str(), rc);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%U\n", context.c_str());
  if (db_sqlstate_is(error, "S0002")) return QO_TABLE_NOEXIST;
  if (db_sqlstate_is(error, "42000")) return QO_NO_PERMISSIONS;
  return QO_DB_IO_ERROR;
}

// Neither `value` nor `data_id` is passed on, so the query's markers can come from the select's
// groups alone. Failures are not logged here.
int db_bound_read_ids(DB_INSTANCE* inst, const U& sql, const DB_STATE_SELECT* select, std::vector<int64_t>* ids) {
  if (!inst || !ids) return QO_INVALID_POINTER;
  ids->clear();
  std::vector<BoundParam> values;
  if (int rc = bound_values(inst, select, nullptr, nullptr, &values)) return rc;
  vyr::odbc::CliCursor st;
  int rc = prepare_bound(st, inst, sql, values);
  if (rc != 0) return QO_DB_IO_ERROR;
  if ((rc = vyr::cli::db_bound_fetch_ids(st, ids)) == 0) return 0;
  // The cursor is local, so its diagnostics are copied to the instance before it goes out of
  // scope.
  db_cli_set_instance_xerr(inst, st.lastError());
  return QO_DB_IO_ERROR;
}

}  // namespace vyr::informix
