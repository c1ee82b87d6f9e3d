// The binary conversions of a registered table's columns and of a binary layer, between
// LONG RAW (direction 1 converts from it) and BLOB; the exports reach them through the
// instance (catalog/ora_binary_convert_exports.cpp).
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

// 0 or the first failure; a copy kept after a failure is named in the extended error.
int db_convert_binary_table(DB_INSTANCE* inst, int32_t direction, const DB_REGINFO* registration);
// Also -308 when neither a column nor the feature table was of the kind converted.
int db_convert_binary_layer(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t direction, int32_t* storage_flag,
                            const DB_REGINFO* registration, int32_t* attributes_converted,
                            int32_t* features_converted);

}  // namespace vyr::ora
