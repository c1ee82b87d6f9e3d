// Informix layers are indexed by the DBMS's R-tree on their spatial column: no grid
// sizes are proposed.
#include "connection/ifx_instance.h"
#include "vyr/backend/stream_query.h"

extern "C" {

int DB_layer_calculate_grid_sizes(DB_STREAM*, QO_LAYER*, double* grid1, double* grid2, double* grid3) {
  if (grid1) *grid1 = -2.0;
  if (grid2) *grid2 = 0.0;
  if (grid3) *grid3 = 0.0;
  return 0;
}

}  // extern "C"
