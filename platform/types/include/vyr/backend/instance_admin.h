// Administration of an instance: counters, highest ids and id bitmaps of the engine's
// tables, the password check and the transaction modes the set-up uses (the compress log
// is declared with the state tree).
#pragma once

#include <cstdint>

#include "vyr/backend/state_tree.h"  // the compress log record and its exports
#include "vyr/types.h"

struct DB_INSTANCE;
typedef struct MUB_BITMAP MUB_BITMAP;

extern "C" {
// -9 when the password text is not one a back-end accepts (on Oracle: one that holds an
// "@", which would carry a connect string), else 0.
VYR_EXPORT int DB_instance_check_password(const char* password);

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

}  // extern "C"
