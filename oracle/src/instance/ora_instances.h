// The instances table of the master schema: the kwexstores of the database.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"

namespace vyr::ora {

// The modes of DB_instance_scan.
constexpr int32_t kScanFirst = 1, kScanNext = 2, kScanEnd = 3;

void db_instance_scan_free(DB_INSTANCE* inst);

// Whether the connected user may register tables in this instance's registry: 0 for the
// admin, for a user already owning tables here, and in the master for a user without an
// instance of his own; -559 in the master for a user with one; -560 in another user's
// instance where he owns nothing; -51.
int db_instance_check_user(DB_INSTANCE* inst);

}  // namespace vyr::ora

