// The view layers made over a base layer, read from the build's LAYERS table.
#pragma once

#include <cstdint>
#include <string_view>

#include "vyr/backend_api.h"

namespace vyr::cli {

// The ids of every layer whose base layer is the one given, into a new array the caller
// frees (none without a row); the query runs on the cursor kind given.
int db_view_layer_get_ids(DB_INSTANCE* inst, std::u16string_view layers_table, int32_t kind, int32_t base_layer_id,
                          int32_t* count, int32_t** ids);

}  // namespace vyr::cli
