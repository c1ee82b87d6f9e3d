// Stream and layer entry points this back-end answers with fixed results: it keeps no
// grid spatial index, and search shapes reach a query through its spatial filters.
#include "connection/pg_instance.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

extern "C" {

int DB_stream_set_spatial_filter_shape(DB_STREAM*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const double*,
                                       const double*, COMPRESSED_FEATURE*) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DB_stream_get_last_aincr_id(DB_STREAM*, int64_t* id) {
  if (id) *id = 0;
  return QO_FUNCTION_NOT_SUPPORTED;
}

void DB_reset_search_query(DB_STREAM*) {}

int DB_layer_generate_spix(DB_STREAM*, QO_LAYER*) { return QO_FUNCTION_NOT_SUPPORTED; }

int DB_layer_sp_stats(DB_INSTANCE*, QO_LAYER*, void*) { return QO_REDUCED_BUILD; }

int DB_layer_calculate_grid_sizes(DB_STREAM*, QO_LAYER*, double* grid1, double* grid2, double* grid3) {
  if (grid1) *grid1 = 0;
  if (grid2) *grid2 = 0;
  if (grid3) *grid3 = 0;
  return 0;
}

}  // extern "C"
