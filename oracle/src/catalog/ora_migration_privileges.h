// Whether the user may run the builtin packages the engine's PL/SQL needs: the storage
// migrations ask first.
#pragma once

#include <string>
#include <string_view>

#include "catalog/ora_names.h"
#include "connection/ora_instance.h"

struct DB_DBTUNE_KEYWORD;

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

// How every storage move starts: the packages' rights checked, the table's name parsed
// against the connected user, who must own it (-96 otherwise). Gives the user, the
// name's parts and the owner-qualified name.
int db_migration_owned_table(DB_INSTANCE* inst, const VYRWCHAR* table, std::u16string* user, OraTableName* parts,
                             std::u16string* name);
// The move's keyword, loaded when one is given (else *k stays null); one without rows of
// its own is -DBTUNE_KEYWORD_NOTFOUND.
int db_migration_keyword(DB_INSTANCE* inst, const VYRWCHAR* keyword, DB_DBTUNE_KEYWORD** k);

}  // namespace vyr::ora
