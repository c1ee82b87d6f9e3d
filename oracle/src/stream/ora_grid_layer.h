// Grid sizes proposed by the core library's estimator from feature envelopes.
#pragma once

#include <string_view>

#include "connection/ora_instance.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {

// Feeds the estimator every row of the query (minx, miny, maxx, maxy) and gives its
// sizes: -47 when no row came; -51 after printing error_format with the Oracle code
// when a fetch fails.
int db_grid_estimate_from_envelopes(DB_INSTANCE* inst, const KxCoordRef* ref, std::u16string_view sql,
                                    const char* error_format, double* g1, double* g2, double* g3);

}  // namespace vyr::ora
