// The grants made on a table re-issued on an object derived from it (a layer's storage
// tables, its views).
#pragma once

#include <string>

#include "connection/ora_instance.h"

namespace vyr::ora {

// The grants the connected user made on source, grantee by grantee: the grantable ones
// WITH GRANT OPTION, then the others; with add_for_update a plain list holding UPDATE
// also gets INSERT and DELETE. 0; -51 for a failed read or GRANT (the DBMS error kept);
// -322 for a target or grantee that is no identifier.
int db_table_copy_grants(DB_INSTANCE* inst, const VYRWCHAR* source, const std::u16string& target, bool add_for_update);

}  // namespace vyr::ora
