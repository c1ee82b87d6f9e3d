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

// The grants one grantor made on a table, grantee by grantee (grantor and table bound).
inline constexpr char16_t kGrantListSql[] =
    u"SELECT DISTINCT grantee,privilege,grantable FROM all_tab_privs WHERE grantor = upper(:b1) and table_name = "
    u"upper(:b2) ORDER BY grantee";
// The grants grantor made on source re-issued on target exactly as they are held.
int db_table_copy_grants_of(DB_INSTANCE* inst, const VYRWCHAR* grantor, const VYRWCHAR* source,
                            const std::u16string& target);

}  // namespace vyr::ora
