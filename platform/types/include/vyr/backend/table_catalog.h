// The table catalogue of a connection: table listing, truncation and views, keyset
// tables, renames and grants, auto-increment columns, locators, metadata rows and the
// kwexstore change counters.
#pragma once

#include <cstdint>

#include "vyr/metadata_record.h"
#include "vyr/types.h"

struct DB_INSTANCE;
struct DB_QUERYINFO;

// One entry of the table listing: database.owner.table.
#define DB_TABLE_LISTING_NAME_LEN 226

// Listing flags.
#define DB_LIST_REGISTERED 0x2
#define DB_LIST_NONSPATIAL 0x4
#define DB_LIST_SPATIAL 0x8
#define DB_LIST_ALL 0x20

// Privileges of one grantee on a table (masks of 2 SELECT, 4 UPDATE, 8 INSERT, 16 DELETE).
#define DB_GRANTEE_NAME_LEN 34
typedef struct DB_GRANTINFO {
  VYRWCHAR grantee[DB_GRANTEE_NAME_LEN];
  int32_t with_grant_option;
  int32_t without_grant_option;
} DB_GRANTINFO;

// A locator and its named properties. The property arrays belong to the record; the
// reading calls allocate them (MUB_allocate_wstring_array), the caller frees them.
#define DB_LOCATOR_NAME_LEN 32
#define DB_LOCATOR_DESC_LEN 64
#define DB_LOCATOR_PROPERTY_LEN 33
#define DB_LOCATOR_VALUE_LEN 256
typedef struct DB_LOCATOR_INFO {
  int32_t locator_id;
  VYRWCHAR name[DB_LOCATOR_NAME_LEN];
  VYRWCHAR owner[DB_LOCATOR_NAME_LEN];
  VYRWCHAR category[DB_LOCATOR_NAME_LEN];
  int32_t type;
  VYRWCHAR description[DB_LOCATOR_DESC_LEN];
  int32_t property_count;
  VYRWCHAR** property_names;
  VYRWCHAR** property_values;
} DB_LOCATOR_INFO;

// One kwexstore change counter.
#define DB_KWX_TABLE_NAME_LEN 160
typedef struct DB_KWX_TABLE_TIMESTAMP {
  VYRWCHAR table_name[DB_KWX_TABLE_NAME_LEN];
  uint32_t last_modified_count;
} DB_KWX_TABLE_TIMESTAMP;

extern "C" {

// Listing, truncation and views.
VYR_EXPORT int DB_table_list_tables(DB_INSTANCE* inst, int32_t flags, int32_t* count, VYRWCHAR*** names,
                                    VYRWCHAR*** spatial_columns, int32_t** kinds);
VYR_EXPORT int DB_table_truncate(DB_INSTANCE* inst, const VYRWCHAR* table);
VYR_EXPORT int DB_view_drop(DB_INSTANCE* inst, const VYRWCHAR* view);
VYR_EXPORT int DB_table_create_view(DB_INSTANCE* inst, const VYRWCHAR* view, int32_t view_column_count,
                                    int32_t select_count, const VYRWCHAR* const* view_columns,
                                    const VYRWCHAR* const* select_columns, const DB_QUERYINFO* tables,
                                    int32_t* layer_id, VYRWCHAR* spatial_column, int32_t* raster_id,
                                    VYRWCHAR* raster_column);

// The databases of the DBMS server (names and array malloc'ed for the caller).
VYR_EXPORT int DB_database_list(DB_INSTANCE* inst, int32_t* count, VYRWCHAR*** names);
// Switches the connection to another database of the DBMS server.
VYR_EXPORT int DB_database_use(DB_INSTANCE* inst, const VYRWCHAR* database);

// Keyset tables.
VYR_EXPORT int DB_keysettable_create(DB_INSTANCE* inst, VYRWCHAR* name);
VYR_EXPORT int DB_keysettable_get_keyset_id(DB_INSTANCE* inst, int32_t* id);
VYR_EXPORT int DB_keysettable_delete_keyset(DB_INSTANCE* inst, int32_t id);
VYR_EXPORT int DB_keysettable_remove(DB_INSTANCE* inst, const VYRWCHAR* name);

// Column renames and grants.
VYR_EXPORT int DB_table_rename_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                      const VYRWCHAR* new_column);
VYR_EXPORT int DB_table_get_grantinfo_list(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                           DB_GRANTINFO** list, int32_t* count);
VYR_EXPORT int DB_table_grant_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask,
                                     int32_t with_grant_option, const VYRWCHAR* grantee);
// The mask's privileges taken from one grantee; a mask of 0 does nothing.
VYR_EXPORT int DB_table_revoke_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask,
                                      const VYRWCHAR* grantee);

// Auto-increment columns.
VYR_EXPORT int DB_table_get_next_aincr_id(DB_INSTANCE* inst, const VYRWCHAR* table, int64_t* value);
VYR_EXPORT int DB_table_set_autoincrement(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                          int32_t flag);
VYR_EXPORT int DB_table_reset_autoincrement(DB_INSTANCE* inst, const VYRWCHAR* table);

// kwexstore change counters.
VYR_EXPORT int DB_kwxtable_get_timestamp(DB_INSTANCE* inst, const VYRWCHAR* table, uint32_t* counter);
VYR_EXPORT int DB_kwxtable_get_timestamp_list(DB_INSTANCE* inst, DB_KWX_TABLE_TIMESTAMP** list,
                                              int32_t* count);

// Locators.
VYR_EXPORT int DB_sp_vyrlocators_def_insert(DB_INSTANCE* inst, const DB_LOCATOR_INFO* locator,
                                            const int32_t* record_ids, const VYRWCHAR* const* names,
                                            const VYRWCHAR* const* values);
VYR_EXPORT int DB_sp_vyrlocators_def_update(DB_INSTANCE* inst, const DB_LOCATOR_INFO* locator,
                                            const int32_t* record_ids, const VYRWCHAR* const* names,
                                            const VYRWCHAR* const* values);
VYR_EXPORT int DB_sp_vyrlocators_def_delete(DB_INSTANCE* inst, int32_t locator_id, int32_t** registration_ids,
                                            int32_t* count);
VYR_EXPORT int DB_locator_get_info(DB_INSTANCE* inst, const VYRWCHAR* name, DB_LOCATOR_INFO* locator);
VYR_EXPORT int DB_locator_get_info_by_id(DB_INSTANCE* inst, int32_t locator_id, DB_LOCATOR_INFO* locator);
VYR_EXPORT int DB_locator_get_info_list(DB_INSTANCE* inst, const VYRWCHAR* filter, DB_LOCATOR_INFO** list,
                                        int32_t* count);

// Metadata rows.
VYR_EXPORT int DB_sp_metadata_def_insert(DB_INSTANCE* inst, DB_METADATA_RECORD** records, int32_t count);
VYR_EXPORT int DB_sp_metadata_def_update(DB_INSTANCE* inst, const DB_METADATA_RECORD* record);
VYR_EXPORT int DB_sp_metadata_def_delete(DB_INSTANCE* inst, int32_t count, const int32_t* record_ids);
VYR_EXPORT int DB_metadata_get_info_by_id(DB_INSTANCE* inst, int32_t record_id, DB_METADATA_RECORD* record);
VYR_EXPORT int DB_metadata_first(DB_INSTANCE* inst, DB_METADATA_RECORD* record, const VYRWCHAR* filter,
                                 const VYRWCHAR* object_name);
VYR_EXPORT int DB_metadata_next(DB_INSTANCE* inst, DB_METADATA_RECORD* record, const VYRWCHAR* filter,
                                const VYRWCHAR* object_name);
// Rows a condition selects, and the rows of one table.
VYR_EXPORT int DB_instance_get_metadata_count(DB_INSTANCE* inst, const VYRWCHAR* where, int64_t* count);
VYR_EXPORT int DB_instance_get_metadata_count_by_table(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count);

}  // extern "C"
