// The archive catalogue's rows written and removed through the engine's procedures, and
// the catalogue facts about a table's keys that making and removing a history needs.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "vyr/archive_record.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// The catalogue row of an archive: the two registrations, the record's date column
// names and the archive date (its flags are always 0). On the autonomous connection,
// committed on success; a procedure's code is the instance's extended error, a failed
// call -51.
int db_sp_archive_def_insert(DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id, const std::tm& date,
                             const DB_ARCHIVE_INFO& archive);
int db_sp_archive_def_delete(DB_INSTANCE* inst, int32_t archiving_id);

// How many primary keys, unique constraints and unique indexes backing no constraint
// the table has.
int db_count_primary_key_indexes(DB_INSTANCE* inst, const std::u16string& schema, const std::u16string& table,
                                 int32_t* count);
int db_count_unique_constraint_indexes(DB_INSTANCE* inst, const std::u16string& schema, const std::u16string& table,
                                       int32_t* count);
int db_count_unique_indexes(DB_INSTANCE* inst, const std::u16string& schema, const std::u16string& table,
                            int32_t* count);
// An index's key columns in key order ("A DESC, B"), at most 16, without KWX_TO_DATE;
// with `add_to_date` ", KWX_TO_DATE" closes the list.
int db_get_index_columns(DB_INSTANCE* inst, const std::u16string& schema, const std::u16string& table,
                         const std::u16string& index, bool add_to_date, std::u16string* out);

}  // namespace vyr::db2

namespace vyr::db2 {

// Every primary key, unique constraint and unique index backing no constraint of the
// table made again under its own name with KWX_TO_DATE as its last column (`add`), or
// without it. Statements on the primary inside the caller's unit of work; the first
// failure is the answer (its diagnostics the extended error).
int db_archive_rebuild_keys(DB_INSTANCE* inst, const std::u16string& schema, const std::u16string& table, bool add);

}  // namespace vyr::db2
