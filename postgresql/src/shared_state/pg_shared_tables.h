// Tables the connections share (locks, process rows, modification stamps), the
// object-id generator of the admin schema, and the set-up and test of both.
#pragma once

#include <cstdint>

#include "connection/pg_instance.h"
#include "vyr/backend_api.h"
#include "vyr/dbtune_records.h"

typedef DB_SYSTAB_STORAGE_CONFIG SYSTEM_TAB_STORAGE;

namespace vyr::pg {

int db_layer_locks_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st);
int db_state_locks_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st);
int db_table_locks_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st);
int db_object_locks_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st);
int db_process_information_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st);
int db_tables_modified_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st);
int db_lineages_modified_table_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st);
int db_layer_locks_table_upgrade(DB_INSTANCE* inst);
int db_state_locks_table_upgrade(DB_INSTANCE* inst);
int db_table_locks_table_upgrade(DB_INSTANCE* inst);
int db_object_locks_table_upgrade(DB_INSTANCE* inst);
int db_process_information_table_upgrade(DB_INSTANCE* inst);

// Secondary-connection helpers; the output is 0 after a failure. The filter of the
// counting helper is one of the engine's own fixed texts, never a caller's.
int db_table_get_row_count(DB_INSTANCE* inst, const char* table, int32_t* count);
int db_table_get_max_id(DB_INSTANCE* inst, const char* table, const char* column, int32_t* max_id);
// Rows whose id column holds a value, counted by a fixed prepared statement with the
// value bound; the filters are the engine's own, never a caller's text.
enum class PgCountFilter { registration_id, layer_id, vyr_id, state_id };
int db_table_get_row_count_where(DB_INSTANCE* inst, const char* table, PgCountFilter filter, int64_t value,
                                 int64_t* count);

// Object ids of the admin schema (kinds 5 to 12): the table vyr_object_ids and the
// function VYR_get_primary_oid that hands out blocks under a row lock.
int db_object_ids_generator_create(DB_INSTANCE* inst, int32_t id_type, int64_t start_id);
// Writes VYR_get_primary_oid anew (with grant: executable by PUBLIC).
int db_primary_oid_function_create(DB_INSTANCE* inst, int grant);
// 1 when a request for 0 ids of the kind succeeds, else 0.
int db_generator_exists(DB_INSTANCE* inst, int32_t id_type);
// Takes count ids of a kind: *base is the first. `commit_with_draw`: the draw's COMMIT
// and the next BEGIN go in its own round trip (the draw is then committed whatever it
// answers; a refused draw has written nothing but the release of vanished sessions'
// draws, which every draw makes).
int db_generator_get_range(DB_INSTANCE* inst, int32_t id_type, int32_t count, int64_t* base,
                           bool commit_with_draw = false);

}  // namespace vyr::pg
