// DB_layer_update_extent on DB2: the stream's layer record widened by the extent its
// inserts and updates wrote, which the server writes to the layer's row when the stream
// closes or is freed.
#include "connection/db2_instance.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/edit_extent.h"

extern "C" int DB_layer_update_extent(DB_STREAM* stream, QO_LAYER* out) {
  return vyr::cli::db_layer_update_extent(stream, out);
}
