// The areas an edit stream's rows cover on DB2, through common's growth of edit
// envelopes: an insert's shape, an update's rows as its condition picks them grown by
// the new shape, and the rows a set-up delete's condition picks. The shape columns are
// the edits' own (their set-ups found them among the columns they write); the stored
// rows' extent is the layer's envelope SELECT over the edited table.
#include "layers/db2_edit_envelopes.h"

#include <string>

#include "stream/db2_delete_stream.h"
#include "stream/db2_envelope_sql.h"
#include "stream/db2_insert_stream.h"
#include "stream/db2_update_stream.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/envelope_runs.h"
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

// The present extent of the rows the update changes.
int update_extent(DB_STREAM* stream, const QO_LAYER* layer, double extent[4]) {
  std::u16string condition;
  if (int rc = db_update_stream_condition(stream, &condition)) return rc;
  return vyr::cli::db_envelope_edit_rows(db_envelope_policy(), stream, layer, condition, extent);
}

const vyr::common::EnvelopeUpdatePolicy kUpdatePolicy{true, db_update_stream_shape_column, update_extent};

}  // namespace

const vyr::common::EnvelopeUpdatePolicy& db_envelope_update_policy() { return kUpdatePolicy; }

}  // namespace vyr::db2

extern "C" {

int DB_envelope_get_insert(DB_STREAM* stream, const int16_t* indicators, void* const* values, int64_t envelope[4],
                           int32_t* layer_id) {
  return vyr::common::db_envelope_export_get_insert(stream, vyr::db2::kInsertPolicy, indicators, values, envelope,
                                                    layer_id);
}

// The rows the stream's set-up delete picks from the registration's table, in system
// units: a failed query is returned first, then no row with a shape is -22.
int DB_envelope_get_delete(DB_STREAM* stream, const DB_REGINFO* registration, int64_t envelope[4],
                           int32_t* layer_id) {
  if (!stream || !registration || !envelope) return QO_INVALID_POINTER;
  try {
    std::u16string condition;
    if (int rc = vyr::db2::db_delete_stream_condition(stream, &condition)) return rc;
    return vyr::cli::db_envelope_get_delete_where(vyr::db2::db_envelope_policy(), stream, registration, condition,
                                                  envelope, layer_id);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
