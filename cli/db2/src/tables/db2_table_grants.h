// Table privileges on DB2: GRANT and REVOKE to a user, an operating-system group
// ("group:<name>"), a role ("role:<name>") or PUBLIC, a name DB2 cannot classify retried
// as a role and then as a user; what a grantee holds on a table from SYSCAT.TABAUTH with
// its groups, roles and DBADM; and whether a user holds DBADM.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/cli/tables/table_privileges.h"
#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// 0; -105 for a grantee DB2 refuses (no privilege, also after the retries) or one that is
// no name; the statement's code otherwise (the extended error set). Committed.
int db_table_grant_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, bool with_grant_option,
                          const VYRWCHAR* grantee);
int db_table_revoke(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee);
// What a revoke reads and runs: the grantee's own grants on the table, and the REVOKE.
const vyr::cli::TableRevokePolicy& db_table_revoke_policy();
// What the grantee may do with the table (owner qualifier defaulting to the grantee):
// 30 for the table's owner (-37 when the table has no grant at all), else the grants to
// the grantee, PUBLIC, and with `grantee_query` its groups and roles, DBADM giving all.
// Another user's groups are read only for a caller holding DBADM (-25 otherwise).
int db_table_get_grantee_permissions(DB_INSTANCE* inst, const VYRWCHAR* grantee, const VYRWCHAR* table,
                                     int32_t* mask, bool grantee_query);
// What the table (named as the connected user means it) grants the grantee itself, its
// groups and roles not counted: what a revoke can take.
int db_table_grants_to(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* grantee, int32_t* held);
// The privilege names of a SYSCAT.TABAUTH authority string (positions 0 to 8: ALTER,
// DELETE, INDEX, INSERT, SELECTAUTH's SELECT, REFERENCES, UPDATE, CONTROL, and a ninth
// without a name), each held ("Y") or held with the right to grant it ("G"); a letter
// that holds nothing gives an empty name. -66 without outputs.
constexpr int kAuthorityPositions = 9;
int db_table_parse_authorities(const char* authorities, std::u16string names[kAuthorityPositions],
                               int grantable[kAuthorityPositions]);
// Mask 30 when the user (null: the connected one), one of its groups, its roles or PUBLIC
// holds DBADM, else 0; read on the autonomous connection, which ends its own unit of work.
int db_user_get_dba_mask(DB_INSTANCE* inst, const VYRWCHAR* user, int32_t* mask);

}  // namespace vyr::db2
