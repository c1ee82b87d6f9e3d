// The envelopes of an update written once over the back-end's policy (its root's
// envelope_update): the shape column and the extent SELECT stay its own.
#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/common/envelope_exports.h"
#include "vyr/errors.h"

extern "C" {

VYR_EXPORT int DB_envelope_get_update(DB_STREAM* stream, const int16_t* indicators, void* const* values,
                                      int64_t envelope[4], int32_t* layer_id) {
  // Without a stream there is no connection whose root to ask.
  if (!stream) return QO_INVALID_POINTER;
  const vyr::common::EnvelopeUpdatePolicy* policy = vyr::common::backend().envelope_update();
  if (!policy) return QO_FUNCTION_NOT_SUPPORTED;
  return vyr::common::db_envelope_export_get_update(stream, *policy, indicators, values, envelope, layer_id);
}

VYR_EXPORT int DB_envelope_readjust(DB_STREAM* stream, const int16_t* indicators, void* const* values,
                                    const double layer_envelope[4], int64_t envelope[4]) {
  // Without a stream there is no connection whose root to ask.
  if (!stream) return QO_INVALID_POINTER;
  const vyr::common::EnvelopeUpdatePolicy* policy = vyr::common::backend().envelope_update();
  if (!policy) return QO_FUNCTION_NOT_SUPPORTED;
  return vyr::common::db_envelope_export_readjust(stream, *policy, indicators, values, layer_envelope, envelope);
}

}  // extern "C"
