// The log of state-tree compress runs (vyr_compress_log, made on first use).
#pragma once

#include <cstdint>

#include "pg_instance.h"

#define DB_COMPRESS_STATUS_LEN 21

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
VYR_EXPORT int DB_instance_compress_log_start(DB_INSTANCE* inst, int32_t direct_connect);
// A status beginning with '*' records progress (the '*' dropped) and keeps the run open.
VYR_EXPORT int DB_instance_compress_log_finish(DB_INSTANCE* inst, const char* status);
// kind 1: the latest successful run; kind 2: the latest finished run. -1018 when none.
VYR_EXPORT int DB_instance_compress_log_get_info(DB_INSTANCE* inst, int32_t kind, DB_COMPRESS_LOG_INFO* info);
}
