// The engine's system tables in the admin schema: existence tests, creators and the
// driver that creates whatever is missing in a fixed order.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "connection/pg_instance.h"
#include "vyr/backend_api.h"
#include "vyr/dbtune_records.h"
#include "vyr/types.h"

namespace vyr::pg {

// Release of this library and the window of stored releases it accepts.
#define PG_RELEASE_MAJOR 10
#define PG_RELEASE_MINOR 3
#define PG_RELEASE_BUGFIX 0
#define PG_RELEASE_NUMBER 103006
#define PG_RELEASE_LOW 93001
#define PG_RELEASE_ACCEPT_LOW 93001
#define PG_RELEASE_ACCEPT_HIGH 109999
#define PG_RELEASE_TEXT "10.3.1 kwexstore"

// Lineage rows (lineage_name, lineage_id) of a state tree given as (state id, parent id)
// in state-id order. Every leaf, newest first, gives (leaf, leaf) and then one row per
// ancestor down to state 0; the base row (0, 0) comes last when state 0 is no leaf.
// -1 (and *orphan the id) when a state other than 0 has no parent before it.
int db_lineage_pairs(const std::vector<std::pair<int64_t, int64_t>>& states,
                     std::vector<std::pair<int64_t, int64_t>>* pairs, int64_t* orphan);

// The state tree when a state's parent row is gone: a parent found before the state is
// kept; otherwise the state's lineage as the lineage table stores it names the parent:
// its ids up to the recorded parent, the newest one that is still a state. A state
// whose lineage rows are missing, or none of whose ancestors is left, is refused
// (-172): the rebuild must not guess.
int db_lineage_tree_from_stored(DB_INSTANCE* inst, std::vector<std::pair<int64_t, int64_t>>* tree);

int db_view_exists(DB_INSTANCE* inst, const char* name);
int db_table_exists(DB_INSTANCE* inst, const char* name);
int db_column_exists(DB_INSTANCE* inst, const char* column, const char* table);

// The view "<admin>.ST_SPATIAL_REFERENCES" over the spatial-references table, its rules
// and grants; dropped again on failure.
int db_st_spatial_references_view_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st);
// Older spatial-references tables: the floating-point columns become NUMERIC when the
// named column is still DOUBLE PRECISION.
int db_spatial_ref_numeric_upgrade(DB_INSTANCE* inst, const VYRWCHAR* column, const std::string& table);
// The versions table's state index when it is missing.
int db_upgrade_versions_indexes(DB_INSTANCE* inst);
}  // namespace vyr::pg

typedef DB_SYSTAB_STORAGE_CONFIG SYSTEM_TAB_STORAGE;
