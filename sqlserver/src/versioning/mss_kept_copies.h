// The mark of the rows a save to base keeps in other versions' states.
#pragma once

#include "vyr/common/kept_copies.h"

namespace vyr::sqlserver {

using vyr::common::kPinnedRowMark;

}  // namespace vyr::sqlserver
