// The stream's layer record widened by the envelope of what its edits wrote, for the
// server to write back when the stream ends (common's running edit extent). Nothing
// grown answers -1, so that the layer's row is written only when its extent changes:
// an editor of another user's layer whose rows stay inside it writes nothing.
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
  if (int rc = vyr::cli::db_layer_update_extent(stream, out)) return rc;
  const double was[] = {layer->minx, layer->miny, layer->maxx, layer->maxy,
                        layer->minz, layer->minm, layer->maxz, layer->maxm};
  const double now[] = {out->minx, out->miny, out->maxx, out->maxy, out->minz, out->minm, out->maxz, out->maxm};
  for (int i = 0; i < 8; ++i)
    if (!(was[i] == now[i])) return 0;
  return QO_FAILURE;
}
