// How many of a set of Oracle system privileges the connected user holds, granted
// directly or through a role.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"

namespace vyr::ora {

// The query's text: the set as single-quoted names separated by commas, asked in
// user_sys_privs and role_sys_privs; `blank_before_union` spaces the UNION as the
// sequence test writes it.
std::u16string db_privilege_count_sql(const char* const* names, size_t count, bool blank_before_union);
// 0 with *held; -51 with the DBMS error kept. A NULL count (ORA-24347) is 0.
int32_t db_privilege_count(DB_INSTANCE* inst, const std::u16string& sql, int32_t* held);

}  // namespace vyr::ora
