// The shared-state manager's figures of the engine's tables on a CLI back-end: the rows
// of a counted table, the largest id of a table with ids, the DEFAULT version's state.
// The tables' names, the one-row query and the admin schema are the build's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vyr/backend_api.h"
#include "vyr/cli/statement/primary_calls.h"
#include "vyr/common/shared_state_store.h"

namespace vyr::cli {

struct TableFigurePolicy {
  const PrimaryCalls* calls;
  // A shared-state table by its name.
  std::u16string (*table)(const DB_INSTANCE* inst, std::u16string_view name);
  const VYRWCHAR* (*admin_schema)(const DB_INSTANCE* inst);
};

int db_shared_row_count(const TableFigurePolicy& p, DB_INSTANCE* inst, vyr::sm::SmCountedTable table, int64_t* count);
int db_shared_largest_id(const TableFigurePolicy& p, DB_INSTANCE* inst, vyr::sm::SmLargestId which, int64_t* id);
int db_shared_default_state(const TableFigurePolicy& p, DB_INSTANCE* inst, int64_t* state_id);

}  // namespace vyr::cli
