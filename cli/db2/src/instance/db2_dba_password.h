// The DBA password an open as DBA was given, kept only as a salted digest of its
// upper-cased form (DB2 compares it without regard to case).
#pragma once

#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::db2 {

void db_dba_password_keep(DB_INSTANCE* inst, const VYRWCHAR* password);
// Whether the password, upper-cased, is the kept one: compared in constant time.
bool db_dba_password_matches(const DB_INSTANCE* inst, const VYRWCHAR* password);

}  // namespace vyr::db2
