// Table privileges of the light builds: the owner holds every right; anyone else gets
// what the DBMS's grants list for the table, through a query the instance prepares once
// per form (the current user, or a named one) and binds anew at every lookup.
#pragma once

#include <cstdint>

#include "vyr/light/light_instance.h"

#define LIGHT_PRIV_ALL 30

namespace vyr::light {

// What a build's privilege lookup is made of: its two query texts (each a mask column
// whose bits count once however many grantors gave them; the user, owner and table as
// parameters, the user only in the first), its name parser and its global rights.
struct PrivilegeQueries {
  const char16_t* for_user;
  const char16_t* for_current_user;
  TableParser parse;
  int (*global_privileges)(DB_INSTANCE* inst, int32_t* privileges);
};

// The bits the user (null: the current user) holds on the table `owner`.`table`; the
// cached query is prepared again for the other form, and dropped on a failure.
int db_permission_query_with(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* user,
                             int32_t* privileges, const PrivilegeQueries& queries);
// The same for a table name as free text (the current user as default owner); the
// current user's global rights are added.
int db_access_info_with(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* user, int32_t* privileges,
                        const PrivilegeQueries& queries);
// Frees the cached query; the next lookup prepares it again.
void db_access_query_clear(DB_INSTANCE* inst);

}  // namespace vyr::light
