// The instances table of the master schema: the kwexstores of the database.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"

namespace vyr::ora {

// The modes of DB_instance_scan.
constexpr int32_t kScanFirst = 1, kScanNext = 2, kScanEnd = 3;

void db_instance_scan_free(DB_INSTANCE* inst);

}  // namespace vyr::ora

