// Registered tables and the state tree of versioned editing:
// the records and exports of one area of the back-end interface.
#pragma once

#include <cstdint>

#include "vyr/column_def.h"
#include "vyr/column_reginfo.h"
#include "vyr/reginfo.h"
#include "vyr/types.h"

struct DB_INSTANCE;
struct DB_INDEX_DESC;
typedef struct MUB_BITMAP MUB_BITMAP;

// Capacities in wide characters, terminator included.
#define DB_STATE_OWNER_LEN 33
#define DB_VERSION_NAME_LEN 65
#define DB_VERSION_OWNER_LEN 33
#define DB_VERSION_DESCRIPTION_LEN 65

// A state of the state tree. The lineage list holds the ancestors (root first, the
// parent last, the state itself not included) in the core library's lineage-list form
// (vyr/core/varint.h); a list handed out by a scan belongs to the scan.
typedef struct DB_STATE_INFO {
  char tag[4];  // "StA"
  int64_t state_id;
  VYRWCHAR owner[DB_STATE_OWNER_LEN];  // lower case
  int64_t creation_time;               // seconds since 1970
  int64_t closing_time;                // 0 while open
  int64_t lineage_name;
  int64_t parent_state_id;
  int32_t lineage_count;
  uint8_t* lineage_list;  // malloc'ed, or null
} DB_STATE_INFO;

// Version status bit on input to DB_sp_versions_def_insert: the owner field names the
// owner (honoured for the admin only; never stored).
#define DB_VERSION_STATUS_OWNER_GIVEN 0x4

typedef struct DB_VERSION_INFO {
  char tag[4];  // "VeR"
  VYRWCHAR name[DB_VERSION_NAME_LEN];
  VYRWCHAR owner[DB_VERSION_OWNER_LEN];  // lower case
  int32_t version_id;
  uint32_t status;
  int64_t state_id;
  VYRWCHAR description[DB_VERSION_DESCRIPTION_LEN];
  VYRWCHAR parent_name[DB_VERSION_NAME_LEN];
  VYRWCHAR parent_owner[DB_VERSION_OWNER_LEN];
  int32_t parent_version_id;
  int64_t creation_time;  // seconds since 1970
} DB_VERSION_INFO;

extern "C" {

// Registry rows and grants.
VYR_EXPORT int DB_sp_registry_def_insert(DB_INSTANCE* inst, const DB_REGINFO* reg);
VYR_EXPORT int DB_sp_registry_def_update(DB_INSTANCE* inst, const DB_REGINFO* reg);
VYR_EXPORT int DB_sp_registry_def_delete(DB_INSTANCE* inst, int32_t registration_id);
VYR_EXPORT int DB_sp_registry_def_change_table_name(DB_INSTANCE* inst, int32_t registration_id,
                                                     const VYRWCHAR* new_table);
VYR_EXPORT int DB_registered_table_grant_access(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t privileges,
                                                int32_t with_grant_option, const VYRWCHAR* grantee);
VYR_EXPORT int DB_registered_table_revoke_access(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t privileges,
                                                 const VYRWCHAR* grantee);
VYR_EXPORT int DB_registered_table_get_max_rowid(DB_INSTANCE* inst, const DB_REGINFO* reg, int64_t* max_id);
// The column rows are queried by (DB_REGINFO_NAME_LEN): the row-id column, else the
// raster column; -186 when there is neither.
VYR_EXPORT int DB_registered_table_get_row_query_column(DB_INSTANCE* inst, const DB_REGINFO* reg, VYRWCHAR* column);
// Locator ids kept for the table (malloc'd, the caller frees); the delete sets *last
// when no other locator of the table remains (-272 when the locator has no row).
VYR_EXPORT int DB_registered_table_get_locator(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t** ids,
                                               int32_t* count);
VYR_EXPORT int DB_registered_table_delete_locator(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t locator_id,
                                                  int32_t* last);
// Deletes the table-type metadata rows of the table; a condition narrows them (-66 where
// the back-end takes none).
VYR_EXPORT int DB_sp_metadata_def_delete_by_where(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* where);
// Indexes on a registered table, copied (not unique) onto its adds and history tables.
VYR_EXPORT int DB_registered_table_create_indexes(DB_INSTANCE* inst, const DB_REGINFO* reg, int16_t count,
                                                  const DB_INDEX_DESC* indexes, const VYRWCHAR* keyword);
// A new column of a registered table, on its adds and history tables too.
VYR_EXPORT int DB_registered_table_add_column(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* column);
// Drops or renames a column of a registered table and, when it is multiversioned, of its
// adds table.
VYR_EXPORT int DB_registered_table_drop_column(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* column);
VYR_EXPORT int DB_registered_table_rename_column(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* column,
                                                 const VYRWCHAR* new_column);

// The column registry. Writers refuse rows of other users' tables (-25) and other
// databases (-162); the direct insert is the instance set-up's and the admin's alone.
VYR_EXPORT int DB_column_registry_def_delete(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entry);
VYR_EXPORT int DB_column_registry_def_direct_insert(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entries,
                                                    int32_t count);
VYR_EXPORT int DB_column_registry_def_update(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entry);
VYR_EXPORT int DB_column_registry_def_insert(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entries, int16_t count);
// The rows of a newly registered table from its description (the given definitions'
// client types win), and of a newly registered view from the given records.
VYR_EXPORT int DB_registered_column_metadata_create(DB_INSTANCE* inst, const DB_REGINFO* reg,
                                                    const DB_COLUMN_DEF* columns, int16_t count);
VYR_EXPORT int DB_registered_column_metadata_view(DB_INSTANCE* inst, const VYRWCHAR* view,
                                                  const DB_COLUMN_REGINFO* columns, int16_t count);
// A new definition of one column: its DDL on the table (and adds table) and its row.
VYR_EXPORT int DB_registered_column_metadata_alter(DB_INSTANCE* inst, const DB_REGINFO* reg,
                                                   const DB_COLUMN_REGINFO* column);

// States and lineages.
VYR_EXPORT int DB_state_get_by_id(DB_INSTANCE* inst, int64_t state_id, int32_t with_lineage, DB_STATE_INFO* out);
VYR_EXPORT int DB_state_has_children(DB_INSTANCE* inst, int64_t state_id, int32_t* flag);
VYR_EXPORT int DB_state_has_versions(DB_INSTANCE* inst, int64_t state_id, int32_t* flag);
// Replaces the record's lineage list (state id and lineage name set) by a fresh one
// the caller owns.
VYR_EXPORT int DB_state_lineage_get(DB_INSTANCE* inst, DB_STATE_INFO* state);
// Sets bit (registration id - 1) for every table marked modified in the record's state.
VYR_EXPORT int DB_state_get_modified_mvtables(DB_INSTANCE* inst, const DB_STATE_INFO* state, MUB_BITMAP* bitmap);
VYR_EXPORT int DB_state_scan(DB_INSTANCE* inst, int32_t mode, const VYRWCHAR* where, int32_t with_lineage,
                             DB_STATE_INFO* out);
VYR_EXPORT int DB_state_range_scan(DB_INSTANCE* inst, int32_t mode, int64_t low, int64_t high, int64_t lineage_name,
                                   int32_t with_lineage, DB_STATE_INFO* out);
VYR_EXPORT int DB_state_parentage_scan(DB_INSTANCE* inst, int32_t mode, int64_t* state_id, int64_t* parent_id);
VYR_EXPORT int DB_state_list_get_modified_mvtables(DB_INSTANCE* inst, const VYRWCHAR* owner,
                                                   const VYRWCHAR* state_list, const VYRWCHAR* unused,
                                                   MUB_BITMAP* bitmap);
VYR_EXPORT int DB_states_def_insert(DB_INSTANCE* inst, const DB_STATE_INFO* state);
VYR_EXPORT int DB_sp_states_def_insert(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t* new_id,
                                       int64_t* lineage_name, int64_t* creation_time);
VYR_EXPORT int DB_sp_states_new_edit(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t* new_id,
                                     int64_t* lineage_name, int64_t* creation_time);
VYR_EXPORT int DB_sp_states_def_update(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t* closing_time);
VYR_EXPORT int DB_sp_states_def_delete(DB_INSTANCE* inst, const int64_t* state_ids, int32_t count);
VYR_EXPORT int DB_sp_states_def_trim_lineage(DB_INSTANCE* inst, const int64_t* state_ids, int32_t count,
                                             int64_t low, int64_t high);
VYR_EXPORT int DB_state_range_delete_ok(DB_INSTANCE* inst, int64_t low, int64_t high);
VYR_EXPORT int DB_sp_del_mvtables_mod_base_save(DB_INSTANCE* inst, const int32_t* registration_ids, int32_t count,
                                                int64_t high, int64_t lineage_name);

// Versions.
VYR_EXPORT int DB_version_get_by_id(DB_INSTANCE* inst, int32_t version_id, DB_VERSION_INFO* out);
VYR_EXPORT int DB_version_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* name,
                                      DB_VERSION_INFO* out);
VYR_EXPORT int DB_version_scan(DB_INSTANCE* inst, int32_t mode, const VYRWCHAR* where, DB_VERSION_INFO* out);
VYR_EXPORT int DB_versions_def_insert(DB_INSTANCE* inst, const DB_VERSION_INFO* version, int32_t unique_name,
                                      VYRWCHAR* out_name, int32_t in_user_transaction);
VYR_EXPORT int DB_sp_versions_def_insert(DB_INSTANCE* inst, const DB_VERSION_INFO* version, int32_t unique_name,
                                         VYRWCHAR* out_name, int32_t in_user_transaction);
VYR_EXPORT int DB_sp_versions_def_update(DB_INSTANCE* inst, const DB_VERSION_INFO* version);
VYR_EXPORT int DB_sp_versions_def_delete(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* name);
VYR_EXPORT int DB_sp_versions_def_change_state(DB_INSTANCE* inst, const DB_VERSION_INFO* version,
                                               int64_t new_state_id, int32_t in_user_transaction);
VYR_EXPORT int DB_sp_versions_def_rename(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* old_name,
                                         const VYRWCHAR* new_name);

}  // extern "C"
