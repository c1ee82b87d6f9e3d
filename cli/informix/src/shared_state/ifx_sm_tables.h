// The shared-state tables of the schema vyr: made (storage from the B_STORAGE slot, then
// SELECT granted to PUBLIC), a lock table of an older release given its lock_time, the
// process table's old constraint found and dropped.
#pragma once

#include <cstdint>
#include <string_view>

#include "connection/ifx_instance.h"
#include "vyr/dbtune_records.h"

namespace vyr::informix {

enum class SharedTable { kLayerLocks, kStateLocks, kTableLocks, kObjectLocks, kProcessInformation, kTablesModified,
                         kLineagesModified };

// In the order they are made.
constexpr SharedTable kSharedTables[] = {SharedTable::kLayerLocks,         SharedTable::kStateLocks,
                                         SharedTable::kTableLocks,         SharedTable::kObjectLocks,
                                         SharedTable::kProcessInformation, SharedTable::kTablesModified,
                                         SharedTable::kLineagesModified};

std::u16string_view db_shared_table_name(SharedTable table);
// One table made and granted; tables_modified seeded first with its six rows.
int db_shared_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, SharedTable table);
// lock_time added to a lock table made before it.
int db_lock_table_upgrade(DB_INSTANCE* inst, SharedTable table);

// The answer of the constraint test for a constraint the table holds.
constexpr int kConstraintExists = -439;
// Upgrade flag: the process table still holds process_uk.
constexpr int32_t kProcessUkFlag = 1;
// -439 when the table of schema and name holds the constraint, 0 when not, -51 when the
// catalogue cannot be read (the extended error and the log say why). Every name is bound.
int db_constraint_exists(DB_INSTANCE* inst, std::u16string_view schema, std::u16string_view table,
                         std::u16string_view constraint);
// The test for process_uk, its finding kept in the upgrade flags; the drop it asks for.
int db_process_uk_check(DB_INSTANCE* inst);
int db_process_uk_drop(DB_INSTANCE* inst);

// The rows tables_modified is seeded with.
constexpr int64_t kStampedTables = 6;

}  // namespace vyr::informix
