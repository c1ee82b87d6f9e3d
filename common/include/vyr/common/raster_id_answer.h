// What DB_stream_query_raster_id answers around a back-end's own lookup of a row's
// raster: every output cleared first, the lookup's bands handed out in an array the
// caller frees (with their count where asked), an allocation failure caught, and the
// raster id left 0 when the bands cannot be handed out.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/raster_records.h"

namespace vyr::common {

using RasterIdLookup = std::function<int(std::vector<QO_RASTERBAND>* bands)>;

// -1 for a null stream, a stream without its instance or a null raster id.
int db_stream_raster_id_answer(DB_STREAM* stream, int32_t* raster_id, int32_t* band_count, QO_RASTERBAND** bands,
                               const RasterIdLookup& lookup);

}  // namespace vyr::common
