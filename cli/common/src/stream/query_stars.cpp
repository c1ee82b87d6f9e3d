/*
 * Expands the star of a select list into explicit items, in one of two ways. A plain query takes
 * registered column names through the instance's hooks, or qualified stars for its tables that are
 * not layers. A layer query describes its table and wraps the spatial column in the policy's shape
 * function. In both, a column name the policy rejects fails the whole expansion, since these names
 * become statement text.
 */
#include "vyr/cli/stream/query_stars.h"

#include <cstdlib>

#include "vyr/backend/tables.h"
#include "vyr/column_def.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

// Names gather in a local list and reach items only when every one has passed, so a failure adds
// nothing to the caller's list.
int registered_columns(const QueryStarPolicy& policy, DB_INSTANCE* inst, const VYRWCHAR* table,
                       std::vector<std::u16string>* items) {
  const DB_INSTANCE_HOOKS& hooks = ::common_state(inst)->hooks;
  if (!hooks.column_defs_hook) return QO_FUNCTION_NOT_SUPPORTED;
  DB_COLUMN_REGINFO* records = nullptr;
  int16_t n = 0;
  int rc = hooks.column_defs_hook(hooks.server_context, table, &records, &n);
  std::vector<std::u16string> names;
  for (int16_t i = 0; rc == 0 && i < n; ++i) {
    std::u16string name = vyr::core::wstr(records[i].column_name);
    if (!policy.name_ok(name)) rc = QO_INVALID_PARAM_VALUE;
    names.push_back(std::move(name));
  }
  // The records go back whatever the answer.
  if (hooks.column_defs_release) hooks.column_defs_release(n, records);
  if (rc != 0) return rc;
  // An empty list would leave the select list without items.
  if (names.empty()) return QO_TABLE_NOREGISTERED;
  items->insert(items->end(), names.begin(), names.end());
  return 0;
}

}  // namespace

// Success with an empty list means that neither case applied: a single table with an archived
// table, or several tables with a log file. With several tables the archived table is ignored.
int db_query_plain_star_items(const QueryStarPolicy& policy, DB_INSTANCE* inst,
                              const std::vector<QueryStarTable>& tables, const VYRWCHAR* archived_table,
                              bool logfile, std::vector<std::u16string>* items) {
  items->clear();
  if (tables.size() == 1 && archived_table) return registered_columns(policy, inst, archived_table, items);
  if (tables.size() > 1 && logfile)
    for (const QueryStarTable& t : tables)
      if (!t.layer_table) items->push_back(t.qualifier + u".*");
  return 0;
}

// Appends to out without clearing it, so after a failure out may hold the columns handled before
// the bad one.
int db_layer_star_columns(const LayerStarPolicy& policy, DB_INSTANCE* inst, const std::u16string& table,
                          const DB_REGINFO* registration, const std::u16string& spatial_column,
                          const std::u16string& qualifier, std::vector<LayerStarColumn>* out) {
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  if (int rc = DB_table_describe(inst, table.c_str(), registration, &count, &defs)) return rc;
  int rc = 0;
  for (int16_t c = 0; c < count && rc == 0; ++c) {
    LayerStarColumn column;
    column.name = vyr::core::wstr(defs[c].name);
    std::u16string text;
    if (!policy.name_text(column.name, &text)) {
      rc = QO_INVALID_PARAM_VALUE;
      break;
    }
    // An empty spatial column name means no column is treated as a shape.
    column.shape = !spatial_column.empty() && policy.same_name(column.name, spatial_column);
    // With qualifier "R", shape function "F" and column "SHAPE" the item is "F(R.SHAPE) SHAPE",
    // the trailing name keeping the result column's name; an ordinary column gives "R.NAME".
    column.item = column.shape ? std::u16string(policy.shape_function) + u"(" + qualifier + u"." + text + u") " + text
                               : qualifier + u"." + text;
    out->push_back(std::move(column));
  }
  // The definitions are the caller's to free, which is why the loop breaks on a bad name instead
  // of returning.
  std::free(defs);
  return rc;
}

}  // namespace vyr::cli
