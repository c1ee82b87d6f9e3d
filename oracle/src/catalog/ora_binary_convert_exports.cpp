// The binary-conversion exports: the work is the instance code's, reached through the
// instance (it needs the layer and table code above this folder).
#include "connection/ora_instance.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

extern "C" {

int DB_convert_binary_table(DB_INSTANCE* inst, void*, int32_t direction, const DB_REGINFO* registration) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  if (!inst->binary_table_convert) return QO_FUNCTION_NOT_SUPPORTED;
  return inst->binary_table_convert(inst, direction, registration);
}

int DB_convert_binary_layer(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t direction, int32_t* storage_flag,
                            const DB_REGINFO* registration, int32_t* attributes_converted,
                            int32_t* features_converted) {
  if (!inst || !layer || !storage_flag || !registration || !attributes_converted || !features_converted)
    return QO_INVALID_POINTER;
  *attributes_converted = *features_converted = 0;
  if (!inst->binary_layer_convert) return QO_FUNCTION_NOT_SUPPORTED;
  return inst->binary_layer_convert(inst, layer, direction, storage_flag, registration, attributes_converted,
                                    features_converted);
}

}  // extern "C"
