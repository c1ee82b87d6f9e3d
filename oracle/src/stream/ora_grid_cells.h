// Oracle's rule for the grid index cells of binary layers: the cell maths are common's
// (vyr/common/grid_cells.h); Oracle gives the grid sizes of the layer, its
// MAXGRIDSPERFEAT and the overflow row from schema release 10.1 on.
#pragma once

#include <cstdint>
#include <vector>

#include "vyr/common/grid_cells.h"
#include "vyr/layer_record.h"
#include "vyr/server_config.h"

namespace vyr::ora {

// The rule for a layer under a server configuration (null: the default limit of 8000
// cells) and a schema release (major, minor). 0 or the mapped shape-library code.
int db_ora_grid_rule(const DB_SERVER_CONFIG* config, const QO_LAYER* layer, int32_t release_major,
                     int32_t release_minor, vyr::common::GridRule* rule);

// The index rows of one feature by the layer mask's method (shape-tested with 0x20),
// appended to out (the shape-tested method replaces it). 0, -60, -12 or the mapped code.
int db_ora_feature_cells(const vyr::common::GridRule& rule, int32_t layer_mask, int64_t fid,
                         const int64_t envelope[4], const COMPRESSED_FEATURE* shape,
                         std::vector<vyr::common::GridCell>* out);

}  // namespace vyr::ora
