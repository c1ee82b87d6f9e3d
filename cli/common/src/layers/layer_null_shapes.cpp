/*
 * Sets a spatial column to NULL in a layer's table, for all rows or for those that meet the
 * client's filter, and does the same in the adds table of a multiversion registration. The filter
 * is checked before any update runs. The updates stop at the first error, and their result decides
 * between commit and rollback.
 */
#include "vyr/cli/layers/layer_null_shapes.h"

#include "vyr/common/sql_fragment.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

int null_column(const NullShapesForm& f, DB_INSTANCE* inst, const std::u16string& table, const std::u16string& column,
                const std::u16string& condition) {
  std::u16string sql = u"UPDATE " + table + u" SET " + column + u" = NULL";
  // The client's condition keeps its own parentheses.
  if (!condition.empty()) sql += u" WHERE (" + condition + u")";
  const int rc = f.run(inst, sql);
  if (rc == 0) return 0;
  MUB_print_vyrerr(common_state(inst)->log, VYR_LOG_ERROR, "DB_layer_null_spatial_column() Error executing SQL (%d).\n", rc);
  return rc;
}

}  // namespace

int db_layer_null_shapes(const NullShapesForm& f, DB_INSTANCE* inst, const std::u16string& table,
                         const std::u16string& column, const DB_REGINFO* registration, const VYRWCHAR* filter,
                         const std::function<std::u16string()>& adds_table) {
  std::u16string condition;
  if (filter) {
    if (int rc = vyr::common::db_sql_edit_where(filter, &condition)) return rc;
    // Markers are refused because run gets only the SQL text and no values to bind.
    if (condition.empty() || vyr::common::db_sql_count_markers(condition) > 0) return QO_INVALID_PARAM_VALUE;
  }
  const bool versioned =
      registration && (registration->object_flags & DB_REG_MULTIVERSION) && registration->registration_id > 0;
  const std::u16string adds = versioned ? adds_table() : std::u16string();
  int rc = null_column(f, inst, table, column, condition);
  if (rc == 0 && versioned) rc = null_column(f, inst, adds, column, condition);
  // Inside a user's transaction neither commit nor rollback happens here; the caller ends it.
  if (f.in_user_transaction(inst)) return rc;
  if (rc != 0) {
    (void)f.calls->rollback(inst);
    // The update's own error is returned, whatever the rollback gives.
    return rc;
  }
  return f.calls->commit(inst) == 0 ? 0 : int(QO_DB_IO_ERROR);
}

}  // namespace vyr::cli
