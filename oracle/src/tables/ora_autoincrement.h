// Autoincrement columns before identity columns: the sequence SEQ_<object id> and the
// trigger BIFER_<object id> in the table owner's schema.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"
#include "catalog/ora_identity_column.h"

namespace vyr::ora {

std::u16string db_autoincrement_sequence_name(const std::u16string& owner, uint32_t object_id);
std::u16string db_autoincrement_trigger_name(const std::u16string& owner, uint32_t object_id);

// Trigger and sequence of the table: 0 also when neither exists; -37 for a missing
// table, -25 without the privilege, else -51.
int db_table_drop_autoincrement(DB_INSTANCE* inst, const VYRWCHAR* table);
// Whether the engine numbers the table's column itself (a column of its metadata marked
// autoincrement); a failed read answers no with its code.
int db_column_is_autoincrement(DB_INSTANCE* inst, const std::u16string& table, const std::u16string& column,
                               bool* numbered);
// The highest value of the column ("SELECT MAX"), 0 for an empty table; -51 with the
// DBMS error on failure.
int db_table_column_max(DB_INSTANCE* inst, const std::u16string& table, const std::u16string& column,
                        int64_t* highest);
// After the table itself was dropped (its trigger with it): its sequence, when the
// catalogue lists one; nothing is reported and the extended error stays as it was.
void db_autoincrement_sequence_drop(DB_INSTANCE* inst, const std::u16string& owner, uint32_t object_id);

// The BEFORE INSERT trigger that fills an empty column from the sequence.
int S_create_autoincrement_trigger(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                                   const std::u16string& column, const std::u16string& sequence,
                                   const std::u16string& trigger);
// Sequence (from start, no PUBLIC grant: the trigger runs with the owner's rights),
// trigger and the column's comment.
int db_table_create_autoincrement(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, int64_t start);

}  // namespace vyr::ora
