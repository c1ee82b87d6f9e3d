// The Spatial Extender grid index of a table's spatial column: made (for a layer through
// the layer's own index functions), dropped and made again.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/layer_record.h"
#include "vyr/types.h"

namespace vyr::db2 {

// The generated index name "owner_table_column_<n>_SIDX" (n below 10,000); when the four
// parts reach 124 characters the table part is its first 32.
std::u16string db_spatial_index_make_name(const std::u16string& owner, const std::u16string& table,
                                          const std::u16string& column, int32_t number);
// What the number of a generated name is drawn from (the clock and a pseudo-random
// number when none is set); tests pin it.
using SpatialIndexNumber = int32_t (*)();
void db_spatial_index_set_number_source(SpatialIndexNumber source);

// The layer's three grid sizes measured from its shapes on a stream of the connection;
// -47 when there is nothing to measure.
int db_layer_grid_sizes(DB_INSTANCE* inst, QO_LAYER* layer, double sizes[3]);

}  // namespace vyr::db2
