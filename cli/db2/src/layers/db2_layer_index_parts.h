// What a layer's indexes are made with: their names, the keyword's storage, the
// registration of an id, and the failing index named in the extended error.
#pragma once

#include <cstdint>
#include <string>

#include "connection/db2_instance.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

// "A<layer id>_IX1".
std::u16string db_layer_index_name(int32_t layer_id);
// A keyword's parameter, the registration's flags choosing its variant: -87 for a keyword
// DBTUNE does not hold, -66 for a text that would end the statement.
int db_layer_keyword_param(DB_INSTANCE* inst, const VYRWCHAR* keyword, int64_t flags, int32_t id,
                           std::u16string* value);
// `rc`, the index's name appended to the extended error's message.
int db_xerr_append_index_name(DB_INSTANCE* inst, int rc, const std::u16string& index);
// The registration of an id (none: an empty record and 0).
int db_layer_registration_by_id(DB_INSTANCE* inst, int64_t id, DB_REGINFO* out);
// The layer's grid index on the registration's adds table (none for grid size 0).
int db_layer_enable_adds_index(DB_INSTANCE* inst, const QO_LAYER& layer, int64_t registration_id);

}  // namespace vyr::db2
