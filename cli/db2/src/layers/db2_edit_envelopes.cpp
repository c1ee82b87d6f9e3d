// The area an insert stream's row covers on DB2: its shape's envelope in system units and
// the stream's layer, through common's growth of edit envelopes. The shape column is the
// insert's own (its set-up found it among the columns it writes).
#include "stream/db2_insert_stream.h"
#include "vyr/backend_api.h"
#include "vyr/common/envelope_exports.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

int16_t insert_shape_column(DB_STREAM* stream) {
  const Db2InsertState* ins = db_stream_insert_state(stream);
  return ins ? ins->buffers.shape_index : int16_t(-1);
}

// An insert has no stored rows: nothing asks for their extent.
int no_present_extent(DB_STREAM*, const QO_LAYER*, double[4]) { return QO_FUNCTION_NOT_SUPPORTED; }

const vyr::common::EnvelopeUpdatePolicy kInsertPolicy{false, insert_shape_column, no_present_extent};

}  // namespace

}  // namespace vyr::db2

extern "C" {

int DB_envelope_get_insert(DB_STREAM* stream, const int16_t* indicators, void* const* values, int64_t envelope[4],
                           int32_t* layer_id) {
  return vyr::common::db_envelope_export_get_insert(stream, vyr::db2::kInsertPolicy, indicators, values, envelope,
                                                    layer_id);
}

}  // extern "C"
