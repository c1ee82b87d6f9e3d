// Registered tables and the state tree of versioned editing:
// the records and exports of one area of the back-end interface.
#pragma once

#include <cstdint>

#include "vyr/reginfo.h"
#include "vyr/types.h"

struct DB_INSTANCE;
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

// States and lineages.
VYR_EXPORT int DB_state_get_by_id(DB_INSTANCE* inst, int64_t state_id, int32_t with_lineage, DB_STATE_INFO* out);
VYR_EXPORT int DB_state_has_children(DB_INSTANCE* inst, int64_t state_id, int32_t* flag);
VYR_EXPORT int DB_state_has_versions(DB_INSTANCE* inst, int64_t state_id, int32_t* flag);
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
