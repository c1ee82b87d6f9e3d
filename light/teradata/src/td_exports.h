// Exports of the interface whose declarations still live in the PostgreSQL back-end's
// own headers: declared here with the same signatures (a record only that back-end
// knows is passed as an untyped pointer), so this back-end's generated answers find them.
#pragma once

#include <cstdint>

#include "vyr/backend_api.h"
#include "vyr/core/bitmap.h"

struct DB_COMPRESS_LOG_INFO;

extern "C" {
VYR_EXPORT int DB_dbtune_get_keyword_list(DB_INSTANCE* inst, VYRWCHAR*** keywords, int32_t* count);
VYR_EXPORT int DB_instance_check_password(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_compress_log_finish(DB_INSTANCE* inst, const char* status);
VYR_EXPORT int DB_instance_compress_log_get_info(DB_INSTANCE* inst, int32_t kind, DB_COMPRESS_LOG_INFO* info);
VYR_EXPORT int DB_instance_compress_log_start(DB_INSTANCE* inst, int32_t direct_connect);
VYR_EXPORT int DB_instance_get_layer_number_bitmap(DB_INSTANCE* inst, int32_t n, MUB_BITMAP** bitmap);
VYR_EXPORT int DB_instance_get_max_locator_id(DB_INSTANCE* inst, int64_t* id);
VYR_EXPORT int DB_instance_get_max_metadata_id(DB_INSTANCE* inst, int64_t* id);
VYR_EXPORT int DB_instance_get_max_state_id(DB_INSTANCE* inst, int64_t* id);
VYR_EXPORT int DB_instance_get_max_version_id(DB_INSTANCE* inst, int32_t* id);
VYR_EXPORT int DB_instance_get_rascol_count(DB_INSTANCE* inst, int64_t* count);
VYR_EXPORT int DB_instance_get_rascol_number_bitmap(DB_INSTANCE* inst, int32_t n, MUB_BITMAP** bitmap);
VYR_EXPORT int DB_instance_get_state_count(DB_INSTANCE* inst, int64_t* count);
VYR_EXPORT int DB_instance_shared_memory_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_kwx_util_functions_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_trans_def_commit_end(DB_INSTANCE* inst);
VYR_EXPORT int DB_trans_set_compress_mode(DB_INSTANCE* inst, int32_t mode);
}
