// Table privileges as one mask (2 SELECT, 4 UPDATE, 8 INSERT, 16 DELETE): granted,
// revoked with the rule that SELECT stays while a privilege needing it stays, and read
// for a user, the current user, a grantee or a grantor's grant list.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"

namespace vyr::ora {

// A grantee as GRANT and REVOKE write it: upper-cased, in double quotes where a bare
// name would not be read as it is. A name holding '"' is refused (-322), so that no
// grantee can close its quotes; an empty one too; past 32 characters -56.
int db_grantee_identifier(DB_INSTANCE* inst, const VYRWCHAR* grantee, std::u16string* out);

// GRANT of the mask's privileges on the object: 0 (also for granting to oneself);
// -37, -25, -9 for a grantee that does not exist, -105, or -51 with Oracle's error.
int db_grant_privileges(DB_INSTANCE* inst, const VYRWCHAR* object, int32_t mask, int32_t grant_option,
                        const VYRWCHAR* grantee);
// REVOKE of the mask's privileges (REVOKE ALL for all four): privileges this user never
// granted are no failure; revoking from oneself is -105.
int db_revoke_privileges(DB_INSTANCE* inst, const VYRWCHAR* object, int32_t mask, const VYRWCHAR* grantee);

// Whether owner.table is in the catalogue: 0 with the count.
int S_count_catalog_entries(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                            int64_t* count);

// What a user holds on a table by the grants in `grants_view` (its GRANTEE, owner and
// TABLE_NAME columns; PUBLIC's grants counted when `with_public`): 30 for the owner of
// an existing table, -37 for the owner of a missing one.
int db_table_read_user_privileges(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table,
                                  const char16_t* grants_view, const char16_t* owner_column, bool with_public,
                                  int32_t* mask);

}  // namespace vyr::ora
