// The layer a view being registered is built on, and that layer's own registration: what
// a back-end's row-id information of the view is read from. Each back-end names the
// layer's table its own way and reads the flags of its storages.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::common {

// found false (answer 0) when no layer is given or the id names none; the layer is the
// layer cache's. Without the server's hook that reads registrations by name the answer is
// QO_TABLE_NOREGISTERED.
int db_view_base_layer(DB_INSTANCE* instance, int32_t base_layer_id,
                       std::u16string (*table_name)(const QO_LAYER& layer), QO_LAYER** layer,
                       DB_REGINFO* base, bool* found);

}  // namespace vyr::common
