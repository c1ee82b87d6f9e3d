// GRANT and REVOKE of a privilege list on one object, to a grantee in the engine's
// notation: "group:<name>", "role:<name>", PUBLIC, or a user.
#pragma once

#include <string>
#include <string_view>

struct DB_INSTANCE;

namespace vyr::db2 {

// The grantee as the statement writes it: "GROUP <name> ", "ROLE <name> ", PUBLIC as
// given, "USER <name> ". The name after a prefix must be an identifier (an ordinary one,
// or a delimited one with its quotes doubled): QO_INVALID_NAME for anything else.
// (In a file of its own: the z/OS build writes its grantees its own way.)
int db_grantee_clause(std::u16string_view grantee, std::u16string* clause);

// Whether the name is one identifier and nothing more: an ordinary one, or a delimited
// one with its inner quotes doubled, of at most DB2's longest authorization name.
bool db_grantee_is_identifier(std::u16string_view name);

// Runs "GRANT <privileges> ON <object> TO <grantee>" (WITH GRANT OPTION when asked) or
// "REVOKE <privileges> ON <object> FROM <grantee>" (never with the option) on the primary
// connection and commits it; a failure is the extended error. A bad grantee or privilege
// list is refused before anything is sent.
int db_grant_execute(DB_INSTANCE* inst, const char* privileges, std::u16string_view object,
                     std::u16string_view grantee, bool grant, bool with_grant_option);

}  // namespace vyr::db2
