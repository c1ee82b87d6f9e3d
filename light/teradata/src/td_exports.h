// Exports of the interface whose declarations still live in the PostgreSQL back-end's
// own headers: declared here with the same signatures (a record only that back-end
// knows is passed as an untyped pointer), so this back-end's generated answers find them.
#pragma once

#include <cstdint>

#include "vyr/backend_api.h"
#include "vyr/core/bitmap.h"

struct DB_COMPRESS_LOG_INFO;

extern "C" {
VYR_EXPORT int DB_database_list(DB_INSTANCE* inst, int32_t* count, VYRWCHAR*** names);
VYR_EXPORT int DB_dbtune_delete_data(DB_INSTANCE* inst, const VYRWCHAR* keyword, const VYRWCHAR* parameter);
VYR_EXPORT int DB_dbtune_get_keyword_list(DB_INSTANCE* inst, VYRWCHAR*** keywords, int32_t* count);
VYR_EXPORT int DB_dbtune_insert(DB_INSTANCE* inst, DBTUNE_KEYWORD_INFO** records, int32_t count, int32_t complete,
                                DBTUNE_ERROR_INFO* error);
VYR_EXPORT int DB_instance_check_password(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_compress_log_finish(DB_INSTANCE* inst, const char* status);
VYR_EXPORT int DB_instance_compress_log_get_info(DB_INSTANCE* inst, int32_t kind, DB_COMPRESS_LOG_INFO* info);
VYR_EXPORT int DB_instance_compress_log_start(DB_INSTANCE* inst, int32_t direct_connect);
VYR_EXPORT int DB_instance_get_layer_count(DB_INSTANCE* inst, int64_t* count);
VYR_EXPORT int DB_instance_get_layer_number_bitmap(DB_INSTANCE* inst, int32_t n, MUB_BITMAP** bitmap);
VYR_EXPORT int DB_instance_get_max_locator_id(DB_INSTANCE* inst, int64_t* id);
VYR_EXPORT int DB_instance_get_max_metadata_id(DB_INSTANCE* inst, int64_t* id);
VYR_EXPORT int DB_instance_get_max_state_id(DB_INSTANCE* inst, int64_t* id);
VYR_EXPORT int DB_instance_get_max_version_id(DB_INSTANCE* inst, int32_t* id);
VYR_EXPORT int DB_instance_get_metadata_count(DB_INSTANCE* inst, const VYRWCHAR* where, int64_t* count);
VYR_EXPORT int DB_instance_get_metadata_count_by_table(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count);
VYR_EXPORT int DB_instance_get_rascol_count(DB_INSTANCE* inst, int64_t* count);
VYR_EXPORT int DB_instance_get_rascol_number_bitmap(DB_INSTANCE* inst, int32_t n, MUB_BITMAP** bitmap);
VYR_EXPORT int DB_instance_get_state_count(DB_INSTANCE* inst, int64_t* count);
VYR_EXPORT int DB_instance_import_dbtune(DB_INSTANCE* inst, const VYRWCHAR* file, int32_t options);
VYR_EXPORT int DB_instance_shared_memory_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_kwx_util_functions_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_row_lock_conflict_by_ids(DB_STREAM* stream, int32_t count, const int64_t* ids, int32_t* conflicts);
VYR_EXPORT int DB_row_lock_conflict_by_query(DB_STREAM* stream, int32_t* conflicts);
VYR_EXPORT int DB_row_lock_flush(DB_STREAM* stream);
VYR_EXPORT int DB_stream_set_noreg_dml_mode(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* column,
                                            int32_t mode);
VYR_EXPORT void DB_stream_set_parameter_info(DB_STREAM* stream, int16_t count, void* defs, void* values);
VYR_EXPORT int DB_trans_auto_commit_control(DB_INSTANCE* inst);
VYR_EXPORT int DB_trans_def_commit_end(DB_INSTANCE* inst);
VYR_EXPORT int DB_trans_def_rollback(DB_INSTANCE* inst);
VYR_EXPORT int DB_trans_defwr_start(DB_INSTANCE* inst);
VYR_EXPORT int DB_trans_set_compress_mode(DB_INSTANCE* inst, int32_t mode);
}
