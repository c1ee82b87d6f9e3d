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

// The index rows of one written feature, appended to out (the rows of the features
// gathered before it stay): by the shape-tested method when the layer mask has 0x20,
// else by the envelope method. 0, -60, -12 or the mapped code; nothing is appended on a
// failure of the shape-tested method.
int db_add_spix_rows(const vyr::common::GridRule& rule, int32_t layer_mask, int64_t fid, const int64_t envelope[4],
                     const COMPRESSED_FEATURE* shape, std::vector<vyr::common::GridCell>* out);
// The envelope method's rows, appended.
int S_add_spix_rows(const vyr::common::GridRule& rule, int64_t fid, const int64_t envelope[4],
                    std::vector<vyr::common::GridCell>* out);
// The shape-tested method's rows, appended: its cell list is its own, freed on failure.
int S_add_sparse_spix_rows(const vyr::common::GridRule& rule, int64_t fid, const int64_t envelope[4],
                           const COMPRESSED_FEATURE* shape, std::vector<vyr::common::GridCell>* out);

}  // namespace vyr::ora
