// The password of an administration open, kept only as a salted hash for
// DB_instance_check_dba_password: the instance never holds it in clear.
#pragma once

#include <string>

#include "connection/ora_instance.h"

namespace vyr::ora {

void db_dba_password_keep(DB_INSTANCE* inst, const std::u16string& password);
// 1 when the text is exactly the kept password (compared in constant time), else 0.
int db_dba_password_matches(const DB_INSTANCE* inst, const VYRWCHAR* password);
void db_dba_password_wipe(DB_INSTANCE* inst);

}  // namespace vyr::ora
