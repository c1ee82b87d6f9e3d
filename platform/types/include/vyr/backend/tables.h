// User tables: creation from client column definitions or from DBMS-side metadata,
// column changes, indexes, description, listing, ownership and privileges.
#pragma once

#include <cstdint>

#include "vyr/column_def.h"
#include "vyr/types.h"

struct DB_INSTANCE;
struct DB_REGINFO;
struct QO_LAYER;

// Column type accepted by the metadata creator as a second shape code.
#define DB_CT_SHAPE_BY_KEYWORD 31

// Spatial kinds of a column.
#define DB_SPATIAL_KIND_NONE 0
#define DB_SPATIAL_KIND_STGEOMETRY 7
#define DB_SPATIAL_KIND_POSTGIS 8

// Table kinds of DB_table_create.
#define DB_TABLE_KIND_BUSINESS 0
#define DB_TABLE_KIND_ADDS 1
#define DB_TABLE_KIND_DELETES 2
#define DB_TABLE_KIND_HISTORY 3

#define DB_METADATA_NAME_LEN 33
#define DB_METADATA_TABLE_LEN 161

// One column as the DBMS describes it.
typedef struct DB_COLUMN_METADATA {
  VYRWCHAR name[DB_METADATA_NAME_LEN];
  int32_t column_type;
  int32_t spatial_kind;       // DB_SPATIAL_KIND_*
  int32_t nullable;           // 1 when NULL is allowed
  int32_t column_privilege;
  int32_t has_decimals;
  int32_t size;
  int32_t decimal_digits;
  int32_t suppress_default;   // 1: the default text is not written
  int32_t serial;             // auto-increment column
  int32_t unique;
  int32_t readonly;           // set by the read-only column check
  VYRWCHAR* default_text;     // malloc'ed, null when none
  int32_t shape_flags;        // layer shape-type bits
} DB_COLUMN_METADATA;

// One table as the DBMS describes it.
typedef struct DB_TABLE_METADATA {
  VYRWCHAR database_name[DB_METADATA_NAME_LEN];
  VYRWCHAR owner[DB_METADATA_NAME_LEN];
  VYRWCHAR table_name[DB_METADATA_TABLE_LEN];
  int32_t column_count;
  DB_COLUMN_METADATA* columns;
  int32_t registered;
  int32_t is_view;
  int32_t view_flags;
  int32_t privileges;
  VYRWCHAR pk_constraint[DB_METADATA_TABLE_LEN];
  int32_t pk_column_count;
  VYRWCHAR (*pk_columns)[DB_METADATA_NAME_LEN];
} DB_TABLE_METADATA;

#define DB_INDEX_NAME_LEN 160
#define DB_INDEX_COLUMN_LEN 32

// An index as the client sees it. The describer allocates the array and, per entry,
// column_names and sort_orders; db_free_index_descriptions releases all of it.
typedef struct DB_INDEX_DESC {
  int16_t column_count;
  VYRWCHAR (*column_names)[DB_INDEX_COLUMN_LEN];
  VYRWCHAR index_name[DB_INDEX_NAME_LEN];
  int32_t unique;
  int32_t* sort_orders;  // 1 ascending
} DB_INDEX_DESC;

// A unique index as the archiving code lists and re-creates it.
typedef struct DB_UNIQUE_INDEX_INFO {
  int16_t column_count;
  VYRWCHAR (*column_names)[DB_INDEX_COLUMN_LEN];
  VYRWCHAR index_name[DB_INDEX_NAME_LEN];
  VYRWCHAR method[DB_INDEX_NAME_LEN];
  int32_t unique;
  int32_t* column_flags;
} DB_UNIQUE_INDEX_INFO;

// Table-list entries hold at most this many wide characters.
#define DB_TABLE_LIST_ENTRY_LEN 226

extern "C" {
VYR_EXPORT int DB_table_create(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t column_count,
                               const DB_COLUMN_DEF* columns, const VYRWCHAR* keyword, int32_t kind);
VYR_EXPORT int DB_dbms_table_create_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* user,
                                                  const DB_TABLE_METADATA* metadata, QO_LAYER* layer);
VYR_EXPORT int DB_table_add_column_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* table,
                                                 const DB_COLUMN_METADATA* column);
VYR_EXPORT int DB_table_alter_column_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* table,
                                                   const DB_COLUMN_METADATA* old_column,
                                                   const DB_COLUMN_METADATA* new_column);
// Index name, then the column list, unique flag, DBTUNE keyword and index kind.
VYR_EXPORT int DB_table_create_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index,
                                     const VYRWCHAR* columns, int32_t unique, const VYRWCHAR* keyword,
                                     int32_t kind);
VYR_EXPORT int DB_table_create_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t count,
                                       const DB_INDEX_DESC* indexes, const VYRWCHAR* keyword, int32_t kind);
VYR_EXPORT int DB_table_drop_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index);
// table holds DB_INDEX_NAME_LEN wide characters.
VYR_EXPORT int DB_table_get_name_from_index_name(DB_INSTANCE* inst, const VYRWCHAR* index, VYRWCHAR* table);
VYR_EXPORT int DB_table_describe_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count,
                                         DB_INDEX_DESC** indexes);
// The caller frees the array (free).
VYR_EXPORT int DB_table_describe(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* registration,
                                 int16_t* count, DB_COLUMN_DEF** columns);
VYR_EXPORT int DB_table_describe_from_dbms(DB_INSTANCE* inst, const VYRWCHAR* table,
                                           const DB_REGINFO* registration, int16_t* count,
                                           DB_COLUMN_DEF** columns);
// Names "database.schema.table" (each malloc'ed, the array too); mask of privilege bits.
VYR_EXPORT int DB_table_list(DB_INSTANCE* inst, int32_t mask, void* reserved, int32_t* count,
                             VYRWCHAR*** names);
// owner holds 33 wide characters.
VYR_EXPORT int DB_table_get_owner(DB_INSTANCE* inst, const VYRWCHAR* table, VYRWCHAR* owner);
// The text is malloc'ed for the caller.
VYR_EXPORT int DB_table_get_view_definition(DB_INSTANCE* inst, const VYRWCHAR* view, VYRWCHAR** text);
VYR_EXPORT int DB_table_get_user_permissions(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table,
                                             int32_t* mask);
VYR_EXPORT int DB_view_layer_get_ids(DB_INSTANCE* inst, int32_t base_layer_id, int32_t* count, int32_t** ids);
// registration: the table's registration or null; its DBTUNE keyword decides storage.
VYR_EXPORT int DB_table_add_column(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_COLUMN_DEF* column,
                                   const DB_REGINFO* registration);
VYR_EXPORT int DB_table_drop_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column);
// Readies a registered table for the DBMS's own XML indexes: the row id as clustered
// primary key (added as OBJECTID when the registration has none; the registration is
// rewritten then) and the XML indexes of the named columns on `table` (null: the
// registration's table). For a history registration the XML indexes of `table`, the
// archived table, are copied instead. Back-ends without such indexes answer 0.
VYR_EXPORT int DB_add_objectid_pkcluster_xmlindex(DB_INSTANCE* inst, DB_REGINFO* registration,
                                                  const VYRWCHAR* keyword, int32_t count,
                                                  const VYRWCHAR* const* xml_columns, const VYRWCHAR* table);
}
