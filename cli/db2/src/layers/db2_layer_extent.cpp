// The stream's layer record widened by the envelope of what its edits wrote, for the
// server to write back when the stream ends (common's running edit extent). Only a
// stream without a registered layer answers -1: the record is handed back whether or not
// it grew, as the server's flush of held-back rows may have grown the stream's own copy.
#include "stream/db2_stream.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/edit_extent.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

extern "C" int DB_layer_update_extent(DB_STREAM* stream, QO_LAYER* out) {
  if (!stream || !out) return QO_INVALID_POINTER;
  const QO_LAYER* layer = stream->common.layer;
  // An unregistered spatial column's record (layer id -1) has no row to write.
  if (!layer || layer->layer_id <= 0) return QO_FAILURE;
  return vyr::cli::db_layer_update_extent(stream, out);
}
