#include "vyr/cli/stream/query_stars.h"

#include "vyr/column_reginfo.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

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

}  // namespace vyr::cli
