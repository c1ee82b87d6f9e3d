// The envelope growth of an update, the same on every back-end.
#include "vyr/common/envelope_exports.h"

#include <algorithm>

#include "vyr/common/state.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/shape.h"

namespace vyr::common {

// Converts layer units to the integer system units that shape bounds use. A layer without a
// coordinate reference is refused, and a shape error code is mapped before it is returned.
int db_envelope_to_system(const QO_LAYER* layer, const double envelope[4], int64_t out[4]) {
  if (!layer->coordref) return QO_INVALID_POINTER;
  const int32_t kx = KxsEnvelopeToSystem(layer->coordref, envelope, out);
  return kx == 0 ? 0 : MUB_map_shape_error_to_vyr(kx);
}

namespace {

// Returns the row's shape, or null for a missing shape column, missing arrays, a NULL indicator or
// a null value. The pointer still belongs to the caller's row.
const COMPRESSED_FEATURE* row_shape(int16_t column, const int16_t* indicators, void* const* values) {
  if (column < 0 || !indicators || !values || indicators[column] == DB_IND_NULL || !values[column]) return nullptr;
  return static_cast<const COMPRESSED_FEATURE*>(values[column]);
}

// The stored rows' extent (layer units) joined with the new shape, in system units;
// *set stays false when both are empty.
int join_with_shape(const QO_LAYER* layer, const double old[4], const COMPRESSED_FEATURE* shape,
                    int64_t envelope[4], bool* set) {
  *set = false;
  // A minimum above its maximum marks an empty stored extent. The new shape's bounds then stand
  // alone, and they need no conversion because they are already in system units.
  if (old[0] > old[2] || old[1] > old[3]) {
    if (!shape) return 0;
    envelope[0] = shape->minx, envelope[1] = shape->miny, envelope[2] = shape->maxx, envelope[3] = shape->maxy;
  } else {
    // Conversion must come before the join, since the two extents are in different units until
    // then. Stored 0 to 10 joined with a shape from 5 to 20 gives 0 to 20.
    if (int rc = db_envelope_to_system(layer, old, envelope)) return rc;
    if (shape) {
      envelope[0] = std::min(envelope[0], shape->minx), envelope[1] = std::min(envelope[1], shape->miny);
      envelope[2] = std::max(envelope[2], shape->maxx), envelope[3] = std::max(envelope[3], shape->maxy);
    }
  }
  *set = true;
  return 0;
}

}  // namespace

// Reads the stored extent through the policy and widens it by the new shape. With no shape column,
// no layer or nothing to join it returns 0 and leaves layer_id alone.
int db_envelope_export_get_update(DB_STREAM* stream, const EnvelopeUpdatePolicy& policy, const int16_t* indicators,
                                  void* const* values, int64_t envelope[4], int32_t* layer_id) {
  if (!stream || !envelope) return QO_INVALID_POINTER;
  if (policy.clears_stream_error) DB_stream_clear_xerr(stream);
  const int16_t column = policy.shape_column(stream);
  const QO_LAYER* layer = common_state(stream)->layer;
  if (column < 0 || !layer) return 0;
  try {
    double old[4];
    if (int rc = policy.present_extent(stream, layer, old)) return rc;
    bool set = false;
    if (int rc = join_with_shape(layer, old, row_shape(column, indicators, values), envelope, &set)) return rc;
    if (set && layer_id) *layer_id = layer->layer_id;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// An insert reports the new shape's bounds alone and doesn't read the stored extent. A row without
// a shape returns 0 with both outputs untouched.
int db_envelope_export_get_insert(DB_STREAM* stream, const EnvelopeUpdatePolicy& policy, const int16_t* indicators,
                                  void* const* values, int64_t envelope[4], int32_t* layer_id) {
  if (!stream || !envelope) return QO_INVALID_POINTER;
  const QO_LAYER* layer = common_state(stream)->layer;
  const COMPRESSED_FEATURE* shape = row_shape(policy.shape_column(stream), indicators, values);
  if (!layer || !shape) return 0;
  envelope[0] = shape->minx, envelope[1] = shape->miny, envelope[2] = shape->maxx, envelope[3] = shape->maxy;
  if (layer_id) *layer_id = layer->layer_id;
  return 0;
}

// Does the same join as the update, but with a layer extent the caller already holds, so the
// policy is asked for the shape column only. A 0 can also mean that envelope was left unwritten.
int db_envelope_export_readjust(DB_STREAM* stream, const EnvelopeUpdatePolicy& policy, const int16_t* indicators,
                                void* const* values, const double layer_envelope[4], int64_t envelope[4]) {
  if (!stream || !layer_envelope || !envelope) return QO_INVALID_POINTER;
  const int16_t column = policy.shape_column(stream);
  const QO_LAYER* layer = common_state(stream)->layer;
  if (column < 0 || !layer) return 0;
  bool set = false;
  return join_with_shape(layer, layer_envelope, row_shape(column, indicators, values), envelope, &set);
}

}  // namespace vyr::common
