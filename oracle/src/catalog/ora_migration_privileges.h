// Whether the user may run the builtin packages the engine's PL/SQL needs: the storage
// migrations ask first.
#pragma once

#include <string>
#include <string_view>

#include "connection/ora_instance.h"

namespace vyr::ora {

// The connected user is the administrative one: the instance's schema, or the admin
// schema when either name is empty, without regard to case.
bool db_connected_user_is_admin(DB_INSTANCE* inst);

// 0; -25 when a package's EXECUTE is missing (for the administrator also when it is held
// only through a role, which stored procedures do not see); -51.
int db_check_migration_privileges(DB_INSTANCE* inst);

// The probe procedure <name> that calls <package>.<member>: it compiles only when the
// user holds EXECUTE directly, not through a role. Both privilege checks make it.
std::u16string db_execute_probe_sql(std::u16string_view name, std::u16string_view call);

}  // namespace vyr::ora
