// The spatial reference a client's query stream reads its shapes in: the SRID it asks
// for and the reference it hands (the CLI family's, vyr/cli/stream). A fetched shape of
// another reference is refused, never moved (stream/ifx_fetch_row.cpp); a shape column's
// dimensions need no request, the shapes' transfer form carrying every one they have.
#include "connection/ifx_instance.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/edit_extent.h"
#include "vyr/cli/stream/stream_life.h"

extern "C" {

int DB_stream_set_srid_filter(DB_STREAM* stream, int32_t srid) { return vyr::cli::db_stream_set_srid_filter(stream, srid); }

int DB_stream_set_coordref(DB_STREAM* stream, int16_t column, KxCoordRef* coordref) {
  return vyr::cli::db_stream_set_coordref(stream, column, coordref);
}

int DB_stream_set_shape_dimension(DB_STREAM*, int16_t, int32_t) { return 0; }

}  // extern "C"
