// GRANT and REVOKE of the engine's objects on Informix: one statement on the primary
// connection, committed after success.
#pragma once

#include <string_view>

#include "connection/ifx_instance.h"

namespace vyr::informix {

// "GRANT <privileges> ON <object> TO <grantee>" (" WITH GRANT OPTION" when asked) or
// "REVOKE <privileges> ON <object> FROM <grantee>" (never with the option), run and
// committed on the primary connection, a failure being the extended error; 0 or the code
// Informix's rules give. The privileges are the engine's words (SELECT, INSERT, UPDATE,
// DELETE, REFERENCES, ALL, EXECUTE, ...) separated by commas, placed as given; the
// grantee PUBLIC or one identifier; the object a name of the engine's builders. Anything
// else is -66 before a statement is sent.
int db_grant_privileges(DB_INSTANCE* inst, const char* privileges, std::u16string_view object,
                        std::u16string_view grantee, bool grant, bool with_grant_option);

}  // namespace vyr::informix
