// The block of callbacks and settings that the server process fills and hands to
// DB_instance_open. The back-end copies it whole into its instance record, so the
// server's copy lives only during the call. Administration tools pass an all-zero
// block: every callback may be null and the back-end falls back to its own code.
#pragma once

#include <cstdint>
#include "vyr/types.h"

struct DB_INSTANCE;
struct DB_REGINFO;
struct DB_COLUMN_REGINFO;
struct DB_ARCHIVE_INFO;
struct SM_PINFO;

#define DB_HOOKS_SERVER_PART_LEN 516

// Slots in their fixed order; pointer slots are 64-bit. Every callback except
// column_defs_release gets server_context as its first argument. Reserved slots
// are never set by the server; the back-end keeps its own settings there.
typedef struct DB_INSTANCE_HOOKS {
  void* server_context;                                              // 1: the SVR_HANDLE
  int32_t autocommit;                                                // 2: reserved (back-end:
  int32_t statecaching;                                              //    AUTOCOMMIT, STATECACHING)
  int64_t (*layer_stamp_hook)(void* ctx, int32_t layer_id);          // 3: layer change stamp
  // 4: first of `count` new feature ids of a layer; count 0 reads without reserving.
  int64_t (*layer_id_range_get)(void* ctx, int32_t layer_id, int32_t count, DB_INSTANCE* instance);
  int64_t (*xml_stamp_get)(void* ctx);                               // 5: XML-columns change stamp
  int32_t (*xml_touch)(void* ctx);                                   // 6: after XML-column changes
  // 7: first of `count` new document ids of a registration's XML column (negative: the code).
  int64_t (*xml_id_range_get)(void* ctx, int32_t registration_id, const VYRWCHAR* column, int32_t count);
  int64_t (*rastercolumn_stamp_get)(void* ctx);                      // 8: raster-columns stamp
  const VYRWCHAR* default_database;                                  // 9: start parameter 7
  VYRWCHAR server_part[DB_HOOKS_SERVER_PART_LEN];                    // 10: SQL Server / PostgreSQL
  int32_t (*own_pinfo_hook)(void* ctx, SM_PINFO** out);              // 11: 0, -1 none, -66
  int32_t (*pinfo_by_id_hook)(void* ctx, int64_t connection_id, SM_PINFO** out);  // 12
  // 13: registration of a (possibly qualified) table; -220 when not registered.
  int32_t (*registration_by_name_hook)(void* ctx, const VYRWCHAR* table, DB_REGINFO* out);
  int32_t (*registration_by_id_hook)(void* ctx, int64_t registration_id, DB_REGINFO* out);  // 14
  // 15: column-registry records of a registered table (owned by the server).
  int32_t (*column_defs_hook)(void* ctx, const VYRWCHAR* table, DB_COLUMN_REGINFO** out,
                              int16_t* count);
  void (*column_defs_release)(int16_t count, DB_COLUMN_REGINFO* records);  // 16: no context
  void (*modified_tables_forget_hook)(void* ctx);                    // 17: after every rollback
  // 18: archive record (history table) of "owner.table".
  int32_t (*archive_find_hook)(void* ctx, const VYRWCHAR* table, int64_t key, DB_ARCHIVE_INFO* out);
  int32_t instance_lock_off;                                         // 19: reserved (back-end)
  int32_t reserved_19;
  const char* locale;                                                // 20: ICU locale id
  int32_t unicode_string_types;                                      // 21: 1 = only Unicode strings
  int32_t binary_storage_allowed;                                    // 22: 1 = binary layers allowed
  int32_t admin_mode;                                                // 23: always 0 from the server
  int32_t (*copy_grants_hook)(void* ctx, DB_REGINFO* registration);  // 24: grants onto a new view
  int32_t default_storage;                                           // 25: 1 = ST_Geometry default
} DB_INSTANCE_HOOKS;

static_assert(sizeof(DB_INSTANCE_HOOKS) == 1216, "the hook block keeps its 1,216-byte layout");
static_assert(offsetof(DB_INSTANCE_HOOKS, server_part) == 72, "slot 10 follows nine 8-byte slots");
static_assert(offsetof(DB_INSTANCE_HOOKS, copy_grants_hook) == 1200, "slot 24 stays in place");
