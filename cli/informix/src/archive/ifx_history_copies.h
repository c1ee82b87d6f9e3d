// Informix's names of the rows that travel with archived rows into a history table (the
// documents of XML columns, the rows of a raster column's side tables).
#pragma once

#include "vyr/cli/archive/history_copies.h"

namespace vyr::informix {

const vyr::cli::HistoryCopyNames& ifx_history_copy_names();

}  // namespace vyr::informix
