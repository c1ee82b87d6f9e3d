// The connection's registration spine: its registration cache (permissions, column
// lists and row-id ranges per registration), the catalogue writers of registrations,
// the registration workers and the registration functions other workers call.
#pragma once

#include <cstdint>

#include <vyr/backend_api.h>
#include <vyr/column_def.h>
#include <vyr/column_reginfo.h>
#include <vyr/layer_record.h>
#include <vyr/raster_column_record.h>
#include <vyr/reginfo.h>

#include "svr_internal.h"

// Ids reserved by the connection and not yet used; starts descend from the head.
struct ROWID_RANGE {
  int64_t start;
  int64_t count;
  ROWID_RANGE* next;
};

#define REG_VALID_PERMISSIONS 0x1
#define REG_VALID_COLUMNS 0x2

struct REG_CACHE_ENTRY {
  int32_t registration_id;
  int64_t stamp;  // 0 never
  int32_t connection_id;
  int32_t permissions;
  int32_t rowids_allocated;
  DB_COLUMN_REGINFO* columns;
  int16_t column_count;
  int32_t valid;
  ROWID_RANGE* ranges;
  REG_CACHE_ENTRY* next;
};

// Client releases from which wider values travel.
#define REG_RELEASE_64BIT_REGISTRATIONS 89001
#define REG_RELEASE_64BIT_STATES 89100
#define REG_RELEASE_64BIT_ROWIDS 89312

// ---- registration cache ----
REG_CACHE_ENTRY* registration_cache_find(REG_CACHE* cache, int32_t id);
int32_t registration_cache_add(REG_CACHE* cache, int32_t id, REG_CACHE_ENTRY** out);
void registration_cache_drop(REG_CACHE* cache, int32_t id);
// The shared permission step of the lookups and lists.
int32_t registration_permission_step(REG_CACHE* cache, REG_CACHE_ENTRY* entry, int64_t stamp,
                                     const VYRWCHAR* table, DB_REGINFO* record);
int32_t registration_get_by_id(REG_CACHE* cache, int32_t id, DB_REGINFO* out);
int32_t registration_get_by_name(REG_CACHE* cache, const VYRWCHAR* table, DB_REGINFO* out);
int32_t registration_touch(REG_CACHE* cache, int32_t id);
int32_t registration_get_rowid_range(REG_CACHE* cache, int32_t id, int64_t wanted, int64_t* start,
                                     int64_t* count);
int32_t registration_return_rowid_range(REG_CACHE* cache, int32_t id, int64_t count, int64_t start);
int32_t registration_reset_ids(REG_CACHE* cache, const VYRWCHAR* table);
// The list belongs to the cache.
int32_t registered_columns_get_list(REG_CACHE* cache, const VYRWCHAR* table, DB_COLUMN_REGINFO** out,
                                    int16_t* count);
int32_t registered_column_metadata_update(REG_CACHE* cache, const VYRWCHAR* table,
                                          const DB_COLUMN_REGINFO* column);
// Described columns take the registered type and size of the column of the same name.
int32_t describe_column_sizes_resolve(REG_CACHE* cache, const VYRWCHAR* table, int32_t count,
                                      DB_COLUMN_DEF* columns);
// Pure range bookkeeping (tests reach it directly): -12, -398.
int32_t rowid_range_add(ROWID_RANGE** head, int64_t start, int64_t count);
int32_t rowid_range_remove(ROWID_RANGE** head, int64_t start, int64_t count);
void rowid_ranges_free(ROWID_RANGE** head);

// ---- catalogue writers ----
enum RegFoldKind { REG_FOLD_REGISTRATION, REG_FOLD_RASTER, REG_FOLD_OWNER_ONLY };
// Folds one name field of a record as the writers do for the DBMS id: owner marks the
// owner field (kept on ids 2 and 11, and when it begins with a double quote).
int32_t registration_name_fold(int32_t dbms_id, RegFoldKind kind, bool owner, VYRWCHAR* field, int32_t cap,
                               const char* locale);
int32_t registry_def_fold(SVR_HANDLE* h, DB_REGINFO* r);
int32_t registry_def_insert(SVR_HANDLE* h, const DB_REGINFO* r);
int32_t registry_def_update(SVR_HANDLE* h, const DB_REGINFO* r);
int32_t registry_def_delete(SVR_HANDLE* h, int32_t id);
int32_t registration_id_new(SVR_HANDLE* h);
int32_t registration_id_return(SVR_HANDLE* h, int32_t id);

// ---- registration workers ----
int32_t registration_create(REG_CACHE* cache, const DB_REGINFO* request);
int32_t registration_alter(REG_CACHE* cache, const DB_REGINFO* request);
int32_t registration_delete(REG_CACHE* cache, const VYRWCHAR* table);
bool registration_names_equal(SVR_HANDLE* h, const VYRWCHAR* a, const VYRWCHAR* b);

// ---- registration of schema objects ----
int32_t layer_rowid_column_check(REG_CACHE* cache, const QO_LAYER* layer, int32_t* versioned);
int32_t layer_registration_set(REG_CACHE* cache, const QO_LAYER* layer);
int32_t layer_registration_clear(REG_CACHE* cache, const QO_LAYER* layer);
int32_t table_registration_create(REG_CACHE* cache, const VYRWCHAR* table, const VYRWCHAR* description);
int32_t table_registration_delete(REG_CACHE* cache, const VYRWCHAR* table);
int32_t registration_tables_truncate(REG_CACHE* cache, const VYRWCHAR* table);
int32_t view_registration_create(REG_CACHE* cache, const VYRWCHAR* view, int32_t rowid_kind);
int32_t registration_update(REG_CACHE* cache, const DB_REGINFO* r);

// ---- lists ----
// Frees a list buffer (count + 1 records, the trailer holding the size).
void registration_list_free(int32_t count, DB_REGINFO* list);
int32_t registration_get_masked_list(REG_CACHE* cache, int32_t mask, int32_t mode, bool filter,
                                     DB_REGINFO** out, int32_t* count);
