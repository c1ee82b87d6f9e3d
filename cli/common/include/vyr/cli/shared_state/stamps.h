// Change stamps of the shared-state tables on a CLI back-end: the catalogue tables'
// stamps read together, one table's stamp moved forward through its procedure, and the
// lineages' stamps read and written. The tables' and procedures' names, the DBMS's
// timestamps, its name comparison and the connection reads run on are the build's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vyr/backend_api.h"
#include "vyr/common/shared_state_stamps.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

struct StampPolicy {
  // The announced tables in SmStampIndex order, by the bare names their rows carry.
  const char16_t* const* stamp_tables;
  // A shared-state table or procedure by its name.
  std::u16string (*table)(const DB_INSTANCE* inst, std::u16string_view name);
  int64_t (*time_from_timestamp)(const SQL_TIMESTAMP_STRUCT& ts);
  SQL_TIMESTAMP_STRUCT (*timestamp_from_time)(int64_t when);
  int (*compare_names)(const DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b);
  // The cursor kind the reads run on: one that never waits for the caller's transaction.
  int32_t (*read_kind)(const DB_INSTANCE* inst);
};

// The announced tables' stamps in SmStampIndex order (0 for a table without a row); -37
// when the stamps table has no rows.
int db_tables_get_last_modified(const StampPolicy& p, DB_INSTANCE* inst, int64_t stamps[SM_STAMP_COUNT]);
// One announced table's stamp set to *when, which gets the stamp stored.
int db_table_touch(const StampPolicy& p, DB_INSTANCE* inst, int32_t which, int64_t* when);
// A lineage's stamp (1 without a row) and, for a lineage other than -1, the tree's (0).
int db_lineage_time_last_modified_get(const StampPolicy& p, DB_INSTANCE* inst, int64_t lineage, int64_t* stamp,
                                      int64_t* tree_stamp);
int db_lineage_time_last_modified_set(const StampPolicy& p, DB_INSTANCE* inst, int64_t lineage, int64_t when);

}  // namespace vyr::cli
