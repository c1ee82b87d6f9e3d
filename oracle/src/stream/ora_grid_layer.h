// Grid sizes proposed by the core library's estimator from feature envelopes.
#pragma once

#include <string_view>

#include "connection/ora_instance.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {

// Feeds the estimator every row of the query (minx, miny, maxx, maxy; a row with a NULL
// among them covers nothing) and gives its sizes: -47 when no row came; -51 after
// printing error_format with the Oracle code when a fetch fails.
int db_grid_estimate_from_envelopes(DB_INSTANCE* inst, const KxCoordRef* ref, std::u16string_view sql,
                                    const char* error_format, double* g1, double* g2, double* g3);

// The layer's grid sizes proposed from its shapes (DB_layer_calculate_grid_sizes on a
// stream of the connection's own) into its record.
int db_layer_computed_grid_sizes(DB_INSTANCE* inst, QO_LAYER* layer);

}  // namespace vyr::ora
