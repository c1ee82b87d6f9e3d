// What the schema changes of a registered table share: who may make them, and the
// history table of an archiving registration with its own registration.
#pragma once

#include <string>

#include "vyr/reginfo.h"
#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::ora {

// 0 when the connected user owns the table (names compared without regard to case), or,
// with `admin_too`, is the admin schema; else -25.
int db_registered_owner_check(DB_INSTANCE* inst, const DB_REGINFO* registration, bool admin_too);
// The history table of an archiving registration (owner-qualified, checked as a DDL
// name) and the history table's registration: the server's hooks, else the archive
// catalogue and the registry.
int db_registered_history(DB_INSTANCE* inst, const DB_REGINFO* registration, std::u16string* table,
                          DB_REGINFO* history);
// A keyword that is missing or blank stands for the registration's.
const VYRWCHAR* db_registered_keyword(const VYRWCHAR* keyword, const DB_REGINFO* registration);

}  // namespace vyr::ora
