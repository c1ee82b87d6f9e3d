// Reshaping the state tree: the compress log, the compress mode of a connection, and the
// id-list texts that name parts of lineages to the delta-row moves of trim and merge.
#pragma once

#include <cstdint>

#include "vyr/backend/registry.h"
#include "vyr/types.h"

struct DB_INSTANCE;

#define DB_COMPRESS_STATUS_LEN 21

// One run of the state-tree compress, as the compress log keeps it.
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

// Formatters of the caller that the text builders below may call back: the ids of a
// state's lineage from start_id on (with the state itself when with_self is set), a's
// lineage after the point where it leaves b's, and a plain list of ids. Each allocates
// *out with malloc.
typedef int32_t (*DB_LINEAGE_IDS_FORMATTER)(const DB_STATE_INFO* state, int64_t start_id, int32_t with_self,
                                            VYRWCHAR** out);
typedef int32_t (*DB_SUBLINEAGE_IDS_FORMATTER)(const DB_STATE_INFO* a, const DB_STATE_INFO* b, VYRWCHAR** out);
typedef int32_t (*DB_STATE_IDS_FORMATTER)(const int64_t* ids, int32_t count, VYRWCHAR** out);

extern "C" {

VYR_EXPORT int DB_instance_compress_log_start(DB_INSTANCE* inst, int32_t direct_connect);
// A status beginning with '*' records progress (the '*' dropped) and keeps the run open.
VYR_EXPORT int DB_instance_compress_log_finish(DB_INSTANCE* inst, const char* status);
// kind 1: the latest successful run; kind 2: the latest finished run. -1018 when none.
VYR_EXPORT int DB_instance_compress_log_get_info(DB_INSTANCE* inst, int32_t kind, DB_COMPRESS_LOG_INFO* info);
VYR_EXPORT int DB_instance_get_state_count(DB_INSTANCE* inst, int64_t* count);
// 1 while a compress reshapes the tree, 0 after.
VYR_EXPORT int DB_trans_set_compress_mode(DB_INSTANCE* inst, int32_t mode);

// Texts usable inside an IN list; *text is malloc'ed for the caller and freed with
// DB_state_list_string_free. -190 when start_id is not an ancestor of the state.
VYR_EXPORT int DB_state_partial_lineage_string(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t start_id,
                                               void* formatter, VYRWCHAR** text);
// a's lineage after the last state it shares with b, a included; a null text when a lies
// on b's lineage. *common_ancestor gets that last shared state.
VYR_EXPORT int DB_state_sublineage_string(DB_INSTANCE* inst, const DB_STATE_INFO* a, const DB_STATE_INFO* b,
                                          void* formatter, int32_t registration_id, int64_t* common_ancestor,
                                          VYRWCHAR** text, int32_t unused, int32_t kind);
// a's lineage up to the last state it shares with b; a null text when that is state 0
// alone.
VYR_EXPORT int DB_state_past_sublineage_string(DB_INSTANCE* inst, const DB_STATE_INFO* a, const DB_STATE_INFO* b,
                                               void* formatter, int32_t registration_id, int64_t* common_ancestor,
                                               VYRWCHAR** text);
VYR_EXPORT int DB_state_list_string(DB_INSTANCE* inst, const int64_t* ids, int32_t count, void* formatter,
                                    VYRWCHAR** text);
VYR_EXPORT int DB_state_list_string_free(DB_INSTANCE* inst, VYRWCHAR* text);

}  // extern "C"
