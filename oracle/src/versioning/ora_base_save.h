// The sizing of save to base's array fetch of the updated rows.
#pragma once

#include <cstdint>
#include <vector>

namespace vyr::ora {

// Rows a fetch: as many as `attrbufsize` bytes hold of one row's fetched values (each
// width rounded up to 8 bytes; a value fetched elsewhere has width 0), at least one and
// at most `maxarraysize`; `maxarraysize` when nothing is fetched into the arrays.
int32_t db_save_rows_per_fetch(const std::vector<int32_t>& widths, int32_t attrbufsize, int32_t maxarraysize);

}  // namespace vyr::ora
