// Administration of an instance: counters, highest ids and id bitmaps of the engine's
// tables, the password check, the log of state-tree compress runs and the transaction
// modes the compress and the set-up use.
#pragma once

#include <cstdint>

#include "vyr/types.h"

struct DB_INSTANCE;
typedef struct MUB_BITMAP MUB_BITMAP;

#define DB_COMPRESS_STATUS_LEN 21

// One row of the compress log.
typedef struct DB_COMPRESS_LOG_INFO {
  char tag[4];               // "ScP"
  int32_t connection_id;     // vyr_id of the compressing connection
  int32_t server_id;
  int32_t direct_connect;    // 1 when the stored flag begins with Y or y
  int64_t start_time;        // calendar seconds of the local times stored
  int64_t end_time;          // 0 while the compress runs
  int64_t start_state_count;
  int64_t end_state_count;
  VYRWCHAR status[DB_COMPRESS_STATUS_LEN];
} DB_COMPRESS_LOG_INFO;

extern "C" {
VYR_EXPORT int DB_instance_check_password(DB_INSTANCE* inst);

VYR_EXPORT int DB_instance_get_state_count(DB_INSTANCE* inst, int64_t* count);
VYR_EXPORT int DB_instance_get_rascol_count(DB_INSTANCE* inst, int64_t* count);
VYR_EXPORT int DB_instance_get_max_version_id(DB_INSTANCE* inst, int32_t* id);
VYR_EXPORT int DB_instance_get_max_state_id(DB_INSTANCE* inst, int64_t* id);
VYR_EXPORT int DB_instance_get_max_metadata_id(DB_INSTANCE* inst, int64_t* id);
VYR_EXPORT int DB_instance_get_max_locator_id(DB_INSTANCE* inst, int64_t* id);
// Bitmaps of the layer and raster-column numbers in use (n bits); the caller frees them.
VYR_EXPORT int DB_instance_get_layer_number_bitmap(DB_INSTANCE* inst, int32_t n, MUB_BITMAP** bitmap);
VYR_EXPORT int DB_instance_get_rascol_number_bitmap(DB_INSTANCE* inst, int32_t n, MUB_BITMAP** bitmap);

VYR_EXPORT int DB_instance_shared_memory_exists(DB_INSTANCE* inst);
// 1 when the utility functions are missing or older than this release, 0 when current, or
// the failure of the query.
VYR_EXPORT int DB_kwx_util_functions_exists(DB_INSTANCE* inst);
// The DBTUNE keywords (allocated with malloc, each text and the array).
VYR_EXPORT int DB_dbtune_get_keyword_list(DB_INSTANCE* inst, VYRWCHAR*** keywords, int32_t* count);

VYR_EXPORT int DB_trans_def_commit_end(DB_INSTANCE* inst);
VYR_EXPORT int DB_trans_set_compress_mode(DB_INSTANCE* inst, int32_t mode);

VYR_EXPORT int DB_instance_compress_log_start(DB_INSTANCE* inst, int32_t direct_connect);
// A status beginning with '*' records progress (the '*' dropped) and keeps the run open.
VYR_EXPORT int DB_instance_compress_log_finish(DB_INSTANCE* inst, const char* status);
// kind 1: the latest successful run; kind 2: the latest finished run. -1018 when none.
VYR_EXPORT int DB_instance_compress_log_get_info(DB_INSTANCE* inst, int32_t kind, DB_COMPRESS_LOG_INFO* info);
}  // extern "C"
