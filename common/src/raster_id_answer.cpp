#include "vyr/common/raster_id_answer.h"

#include <new>

#include "vyr/common/id_lists.h"
#include "vyr/common/state.h"
#include "vyr/errors.h"

namespace vyr::common {

int db_stream_raster_id_answer(DB_STREAM* stream, int32_t* raster_id, int32_t* band_count, QO_RASTERBAND** bands,
                               const RasterIdLookup& lookup) {
  if (raster_id) *raster_id = 0;
  if (band_count) *band_count = 0;
  if (bands) *bands = nullptr;
  if (!stream || !::common_state(stream)->instance || !raster_id) return QO_INVALID_POINTER;
  std::vector<QO_RASTERBAND> found;
  int rc = 0;
  try {
    rc = lookup(&found);
  } catch (const std::bad_alloc&) {
    rc = QO_OUT_OF_MEMORY;
  }
  if (rc != 0 || !bands) return rc;
  int32_t count = 0;
  if (db_hand_out_list(found, bands, &count) != 0) {
    *raster_id = 0;
    return QO_OUT_OF_MEMORY;
  }
  if (band_count) *band_count = count;
  return 0;
}

}  // namespace vyr::common
