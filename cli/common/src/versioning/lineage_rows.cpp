// The rows of a lineages table made from the state tree: one row (leaf, state) for every
// state on the path from each leaf state up to state 0, read from the states table and
// written in arrays, committed in slices.
#include "vyr/cli/versioning/lineage_rows.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "vyr/common/lineage_rows.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

namespace {

constexpr uint32_t kArrayRows = 250;
constexpr size_t kCommitRows = 2500;

}  // namespace

// The lineage rows of the stored state tree, from the highest leaf down.
int db_lineage_rows_read(DB_INSTANCE* inst, const std::u16string& states_table, LineageRows* rows) {
  vyr::odbc::CliCursor scan;
  int rc = scan.prepareAndExecute(
      inst, nullptr,
      u"SELECT state_id, parent_state_id FROM " + states_table + u" ORDER BY state_id",
      vyr::odbc::kCursorPrimaryDefault);
  std::vector<vyr::common::StateParent> states;
  for (; rc == 0; rc = scan.fetch()) {
    int null = 0;
    int64_t id = 0, parent = 0;
    if ((rc = scan.getInt64(1, &null, &id)) != 0 || (rc = scan.getInt64(2, &null, &parent)) != 0) return rc;
    states.push_back({id, parent});
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  int64_t orphan = 0;
  if (vyr::common::db_lineage_rows(states, rows, &orphan) != 0) {
    int64_t parent = 0;
    for (const auto& [id, p] : states)
      if (id == orphan) parent = p;
    MUB_print_vyrerr(common_state(inst)->log, VYR_LOG_ERROR,
                     "State ID %lld's parent state ID %lld not found, please contact TULO support. \n",
                     static_cast<long long>(orphan), static_cast<long long>(parent));
    return QO_STATE_NOEXIST;
  }
  std::reverse(rows->begin(), rows->end());
  return 0;
}

int db_lineage_rows_insert(DB_INSTANCE* inst, const std::u16string& lineages, const LineageRows& rows,
                           int (*commit)(DB_INSTANCE* inst)) {
  const int32_t pairs[] = {DB_CT_INT64, 8, DB_CT_INT64, 8};
  vyr::odbc::CliCursor insert;
  int rc = insert.prepareParamsKind(
      inst, nullptr,
      u"INSERT INTO " + lineages + u" (lineage_name, lineage_id) VALUES (?, ?)",
      2, pairs, false, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = insert.setArraySize(std::min<uint32_t>(kArrayRows, uint32_t(rows.size())));
  for (size_t i = 0; i < rows.size() && rc == 0; ++i) {
    rc = insert.setInt64(1, 0, rows[i].first);
    if (rc == 0) rc = insert.setInt64(2, 0, rows[i].second);
    const bool last = i + 1 == rows.size();
    if (rc == 0) rc = last ? insert.execute() : insert.nextParamRow();
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    if (rc == 0 && (last || (i + 1) % kCommitRows == 0)) rc = commit(inst);
  }
  return rc;
}

}  // namespace vyr::cli
