// Optimizer statistics of a table: gathered always, or only for a table never analysed,
// the owner and table bound, never pasted into the block.
#pragma once

#include <string>

#include "connection/ora_instance.h"

namespace vyr::ora {

// 0, or Oracle's code of the failed run.
int db_table_gather_stats(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table);
// Statistics only when ALL_TABLES has the table with no last_analyzed: 0 (also for a
// table it does not list); -51 for a failed read; the run's Oracle code.
int db_table_analyze_if_needed(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table);

}  // namespace vyr::ora
