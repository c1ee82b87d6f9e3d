// A table's shapes moved to another spatial reference row by row: a cursor over the rows
// whose shapes are not in the target reference yet, a positioned update of each through
// the DBMS's transform, a commit every interval. Rows already moved are never selected
// again, so a run after a failure goes on where the committed slices ended.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "vyr/cli/statement/primary_calls.h"
#include "vyr/common/cursor.h"

struct DB_INSTANCE;

namespace vyr::cli {

struct SridTransformPolicy {
  // The primary's unit of work.
  const PrimaryCalls* calls;
  // A failed statement's diagnostic as the instance's extended error.
  void (*set_xerr)(DB_INSTANCE* inst, const vyr::common::CursorError& error);
};

// Runs `select` (the rows to move, FOR UPDATE OF the shape) on the primary connection
// and, for each row, the positioned update `update(cursor name)` gives; "Committing after
// %d positioned updates on table '%U'." is logged before every commit, every `interval`
// updates (0 or less: 1000) and at the end. The first failure is returned (the
// statement's with its extended error); the updates since the last commit are the
// caller's to roll back.
int db_positioned_srid_transform(DB_INSTANCE* inst, const std::u16string& select,
                                 const std::function<std::u16string(const std::u16string& cursor)>& update,
                                 const std::u16string& table, int32_t interval, const SridTransformPolicy& policy);

}  // namespace vyr::cli
