// The instance's extended error as the administration tools show it: to the error log and
// to the tool's report file.
#pragma once

#include <cstdio>

#include "vyr/backend_api.h"

namespace vyr::common {

// "EXTENDED ERROR:" with the message, and the second text when there is one; nothing when
// the instance holds no message. No report file: the log alone.
void db_print_extended_error(DB_INSTANCE* inst, FILE* report);

}  // namespace vyr::common
