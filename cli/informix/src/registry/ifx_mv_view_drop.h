// The archive view of a table archived in place, dropped with its edit procedures.
#pragma once

#include <cstdint>

#include "connection/ifx_instance.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

// The view and its procedures (insert, update, delete), those already gone passed over;
// nothing without a view name. Each statement ends as `commit_kind` says.
int S_drop_archive_view(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t commit_kind);

}  // namespace vyr::informix
