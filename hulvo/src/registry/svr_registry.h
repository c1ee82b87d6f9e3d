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

#include "core/svr_buf.h"
#include "core/svr_handle.h"
#include "core/svr_reply.h"
#include "core/svr_workers.h"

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

// The client release from which registrations' wider fields travel; state and row ids
// widen at the channel's own releases (CH_RELEASE_64BIT_STATES, CH_RELEASE_64BIT_IDS).
#define REG_RELEASE_64BIT_REGISTRATIONS 89001

// Checks of the table requests: a history table may not be altered or unregistered (-432);
// a table that is not registered or not there passes.
int32_t table_edit_check(SVR_HANDLE* h, const VYRWCHAR* table);
// A leading blank before a text of a fixed field, at most cap - 2 characters kept.
void blank_prefix(VYRWCHAR* field, int32_t cap, bool unless_blank);

// ---- registration cache ----
// The connection's registration cache: made at start-up, freed with the connection.
int32_t registration_cache_init(SVR_HANDLE* h, REG_CACHE** out);
void registration_cache_free(REG_CACHE* cache);
REG_CACHE_ENTRY* registration_cache_find(REG_CACHE* cache, int32_t id);
// Drops the entry's column list; the next lookup reads it again.
void registration_columns_forget(REG_CACHE_ENTRY* e);
int32_t registration_cache_add(REG_CACHE* cache, int32_t id, REG_CACHE_ENTRY** out);
void registration_cache_drop(REG_CACHE* cache, int32_t id);
// The shared permission step of the lookups and lists.
int32_t registration_permission_step(REG_CACHE* cache, REG_CACHE_ENTRY* entry, int64_t stamp,
                                     const VYRWCHAR* table, DB_REGINFO* record);
int32_t registration_get_by_id(REG_CACHE* cache, int32_t id, DB_REGINFO* out);
// The connection's user's permission bits on a registered table (2 SELECT, 4 UPDATE,
// 8 INSERT, 16 DELETE): the back-end's own answer, or, where it does not offer one, the
// bits the connection's registration cache keeps for the table.
int32_t registration_permissions(SVR_HANDLE* h, const DB_REGINFO& reg, int32_t* bits);
int32_t registration_get_by_name(REG_CACHE* cache, const VYRWCHAR* table, DB_REGINFO* out);
// The registration of a business table's history table (cleared first): its archive
// record names it.
int32_t archive_history_registration_get(SVR_HANDLE* h, const DB_REGINFO* business, DB_REGINFO* out);
int32_t registration_touch(REG_CACHE* cache, int32_t id);
int32_t svr_registration_get_rowid_range(REG_CACHE* cache, int32_t id, int64_t wanted, int64_t* start,
                                     int64_t* count);
int32_t svr_registration_return_rowid_range(REG_CACHE* cache, int32_t id, int64_t count, int64_t start);
int32_t registration_reset_ids(REG_CACHE* cache, const VYRWCHAR* table);
// The list belongs to the cache.
int32_t svr_registered_columns_get_list(REG_CACHE* cache, const VYRWCHAR* table, DB_COLUMN_REGINFO** out,
                                    int16_t* count);
int32_t registered_column_metadata_update(REG_CACHE* cache, const VYRWCHAR* table,
                                          const DB_COLUMN_REGINFO* column);
// Column registry rows of a newly created table, from its column definitions.
int32_t registered_column_metadata_create(REG_CACHE* cache, const VYRWCHAR* table, const DB_COLUMN_DEF* columns,
                                          int16_t count);
// One column's registry row changed (-25 for neither owner nor admin, -289 protected).
int32_t registered_column_metadata_alter(REG_CACHE* cache, const VYRWCHAR* table, const DB_COLUMN_REGINFO* column);
// A new view's column registry from its source tables ("owner.table alias") and the
// source expression of each view column.
int32_t view_column_metadata_create(REG_CACHE* cache, const VYRWCHAR* view, int32_t view_column_count,
                                    const VYRWCHAR* const* view_columns, const VYRWCHAR* const* sources,
                                    int32_t table_count, const VYRWCHAR* const* tables);
// Described columns of a query over several tables take the registered type and size
// of the column each stands for.
int32_t stream_column_sizes_resolve(REG_CACHE* cache, const DB_QUERYINFO* query, int32_t count,
                                    DB_COLUMN_DEF* columns);
// The registration's cached column list read again.
int32_t registered_columns_refresh(REG_CACHE* cache, const DB_REGINFO* registration);
// Described columns take the registered type and size of the column of the same name.
int32_t describe_column_sizes_resolve(REG_CACHE* cache, const VYRWCHAR* table, int32_t count,
                                      DB_COLUMN_DEF* columns);
// Pure range bookkeeping (tests reach it directly): -12, -398.
int32_t rowid_range_add(ROWID_RANGE** head, int64_t start, int64_t count);
int32_t rowid_range_remove(ROWID_RANGE** head, int64_t start, int64_t count);
void rowid_ranges_free(ROWID_RANGE** head);

// ---- catalogue writers ----
enum RegFoldKind { REG_FOLD_REGISTRATION, REG_FOLD_RASTER, REG_FOLD_OWNER_ONLY };
// Folds one name field of a record as the writers do for the DBMS: owner marks the
// owner field (kept where names fold to lower case, and when it begins with a double quote).
int32_t registration_name_fold(const DB_SERVER_FACTS& facts, RegFoldKind kind, bool owner, VYRWCHAR* field, int32_t cap,
                               const char* locale);
int32_t registry_def_fold(SVR_HANDLE* h, DB_REGINFO* r);
int32_t registry_def_insert(SVR_HANDLE* h, const DB_REGINFO* r);
int32_t registry_def_update(SVR_HANDLE* h, const DB_REGINFO* r);
int32_t registry_def_delete(SVR_HANDLE* h, int32_t id);
int32_t registration_id_new(SVR_HANDLE* h);
int32_t registration_id_return(SVR_HANDLE* h, int32_t id);
int32_t registry_def_change_table_name(SVR_HANDLE* h, int32_t id, const VYRWCHAR* new_table);
int32_t layer_def_fold(SVR_HANDLE* h, QO_LAYER* l);
int32_t layer_def_insert(SVR_HANDLE* h, const QO_LAYER* layer);
int32_t layer_def_update(SVR_HANDLE* h, const QO_LAYER* layer);
int32_t layer_def_delete(SVR_HANDLE* h, int32_t layer_id);
int32_t layer_def_change_table_name(SVR_HANDLE* h, int32_t layer_id, const VYRWCHAR* new_table);
// State writers: out the new id, its lineage and the stamp time the back-end gave.
int32_t state_def_insert(SVR_HANDLE* h, const DB_STATE_INFO* state, int64_t* state_id, int64_t* lineage,
                         int64_t* when);
int32_t state_def_update(SVR_HANDLE* h, const DB_STATE_INFO* state, int64_t* when);
// Lineage b is stamped too unless it is -1 or a; the states' locks go only on success.
int32_t state_def_delete(SVR_HANDLE* h, const int64_t* ids, int32_t count, int64_t lineage_a, int64_t lineage_b);
int32_t state_def_trim_lineage(SVR_HANDLE* h, const int64_t* ids, int32_t count, int64_t lineage_a,
                               int64_t lineage_b, int64_t low, int64_t high);
int32_t state_def_new_edit(SVR_HANDLE* h, const DB_STATE_INFO* state, int64_t* state_id, int64_t* lineage,
                           int64_t* when);
int32_t mvtables_modified_base_save_delete(SVR_HANDLE* h, const int32_t* ids, int32_t count, int64_t high,
                                           int64_t lineage);
int32_t version_def_insert(SVR_HANDLE* h, const DB_VERSION_INFO* version, int32_t unique_name, VYRWCHAR* out_name,
                           int32_t in_user_transaction);
int32_t version_def_update(SVR_HANDLE* h, const DB_VERSION_INFO* version);
int32_t version_def_delete(SVR_HANDLE* h, const VYRWCHAR* owner, const VYRWCHAR* name);
int32_t version_def_change_state(SVR_HANDLE* h, const DB_VERSION_INFO* version, int64_t state_id,
                                 int32_t in_user_transaction);
int32_t version_def_rename(SVR_HANDLE* h, const VYRWCHAR* owner, const VYRWCHAR* old_name, const VYRWCHAR* new_name);
int32_t rastercolumn_def_fold(SVR_HANDLE* h, QO_RASTERCOLUMN* c);
int32_t rastercolumn_def_insert(SVR_HANDLE* h, const QO_RASTERCOLUMN* column);
int32_t rastercolumn_def_update(SVR_HANDLE* h, const QO_RASTERCOLUMN* column);
int32_t rastercolumn_def_delete(SVR_HANDLE* h, int32_t rastercolumn_id);
int32_t rastercolumn_def_rename(SVR_HANDLE* h, int32_t rastercolumn_id, const VYRWCHAR* new_name);
int32_t layer_id_new(SVR_HANDLE* h);
int32_t rastercolumn_id_new(SVR_HANDLE* h);
int32_t layer_id_return(SVR_HANDLE* h, int32_t id);
int32_t rastercolumn_id_return(SVR_HANDLE* h, int32_t id);

// ---- registration workers ----
// A history table may not be altered; a table that is not registered passes.
int32_t table_edit_check(SVR_HANDLE* h, const VYRWCHAR* table);
int32_t registration_create(REG_CACHE* cache, const DB_REGINFO* request);
int32_t registration_alter(REG_CACHE* cache, const DB_REGINFO* request);
// A registration's change of I/O mode (1 load-only, 2 normal) switches the layer and the
// XML columns of its table too: that work sits above the registry (config/), which
// registers it once. Its own failure leaves the registration's flag as asked.
typedef int32_t (*SVR_IO_MODE_FN)(SVR_HANDLE* h, const DB_REGINFO* registration, int32_t mode);
struct SvrIoModeRegistration {
  explicit SvrIoModeRegistration(SVR_IO_MODE_FN fn);
};
int32_t registration_delete(REG_CACHE* cache, const VYRWCHAR* table);
// The connection's user is the owner named, by the DBMS's case rule.
bool current_user_owns(SVR_HANDLE* h, const VYRWCHAR* owner);
// No database named, or the connection's current one.
bool in_current_database(SVR_HANDLE* h, const VYRWCHAR* database);
// The base table takes the named version's view before versioning goes (request 231).
int32_t svr_registration_make_single_version(REG_CACHE* cache, const VYRWCHAR* version_name, const DB_REGINFO* request);
// The connection's exclusive table lock (kind 2): -329 while one of its streams works on
// the table, -248 on another connection's lock; out the kind to restore (-1 none).
int32_t registration_lock_table_exclusive(SVR_HANDLE* h, const DB_REGINFO* registration, int32_t* previous,
                                          bool* taken);
void registration_table_lock_restore(SVR_HANDLE* h, int32_t registration_id, int32_t previous, bool* taken);

// ---- registration of schema objects ----
int32_t layer_rowid_column_check(REG_CACHE* cache, const QO_LAYER* layer, int32_t* versioned);
int32_t layer_registration_set(REG_CACHE* cache, const QO_LAYER* layer);
int32_t layer_registration_clear(REG_CACHE* cache, const QO_LAYER* layer);
int32_t table_registration_create(REG_CACHE* cache, const VYRWCHAR* table, const VYRWCHAR* description);
int32_t table_registration_delete(REG_CACHE* cache, const VYRWCHAR* table);
int32_t registration_tables_truncate(REG_CACHE* cache, const VYRWCHAR* table);
int32_t view_registration_create(REG_CACHE* cache, const VYRWCHAR* view, int32_t rowid_kind);
int32_t registration_update(REG_CACHE* cache, const DB_REGINFO* r);
int32_t rastercolumn_rowid_column_check(REG_CACHE* cache, const QO_RASTERCOLUMN* column, int32_t* versioned);
int32_t rastercolumn_registration_set(REG_CACHE* cache, const QO_RASTERCOLUMN* column);
int32_t rastercolumn_registration_clear(REG_CACHE* cache, const QO_RASTERCOLUMN* column);

// ---- lists ----
// Frees a list buffer (count + 1 records, the trailer holding the size).
void registration_list_free(int32_t count, DB_REGINFO* list);
int32_t registration_get_masked_list(REG_CACHE* cache, int32_t mask, int32_t mode, bool filter,
                                     DB_REGINFO** out, int32_t* count);
// Registrations whose ids are set in the bitmap (all without one).
int32_t registration_get_list_by_ids(REG_CACHE* cache, const MUB_BITMAP* ids, bool filter, DB_REGINFO** out,
                                     int32_t* count);
// Registrations changed in the states first <= id < last of a lineage.
int32_t registration_get_modified_range_list(REG_CACHE* cache, int64_t first, int64_t last, int64_t lineage,
                                             bool filter, DB_REGINFO** out, int32_t* count);
// Registrations changed between two states (request 81), filtered by permission.
// State access: level 0 is the state's owner or the administrator, level 1 reading
// (state_readable), any other level nobody; 0 when granted, else -25.
#define STATE_ACCESS_OWNER 0
#define STATE_ACCESS_READ 1
int32_t state_check_access(SVR_HANDLE* h, const DB_STATE_INFO* state, int32_t level);
// Who reads a state is the versions' rule (version/, state_readable), which registers it
// once; without it nobody does.
typedef int32_t (*SVR_STATE_READABLE_FN)(SVR_HANDLE* h, const DB_STATE_INFO* state);
struct SvrStateReadableRegistration {
  explicit SvrStateReadableRegistration(SVR_STATE_READABLE_FN fn);
};
int32_t svr_registration_get_modified_list(REG_CACHE* cache, int64_t state_a, int64_t state_b, DB_REGINFO** out,
                                       int32_t* count);
// The tables hanging on a registered table, by bare name (request 211).
int32_t svr_registration_get_dependent_tables(REG_CACHE* cache, const VYRWCHAR* table, VYRWCHAR*** names,
                                          int32_t* count);
void name_list_free(VYRWCHAR** names, int32_t count);

// The registration requests (registry/reg_requests.cpp).
extern const SvrRequestEntry svr_registry_requests[];
extern const int32_t svr_registry_request_count;
