// What the connected user, or a grantee, may do with a table on Informix: the table
// grants of the catalogue, directly, through PUBLIC or through a role, with the column
// grants where a table grant says some exist; a database administrator may do all.
#pragma once

#include <cstdint>
#include <string_view>

#include "connection/ifx_instance.h"
#include "tables/ifx_table_metadata.h"

namespace vyr::informix {

// The privilege bits: 2 SELECT, 4 UPDATE, 8 INSERT, 0x10 DELETE.
constexpr int32_t kAllPrivileges = 0x1e;

// The bits of the user's grants on owner.table into *bits (the user the grantee, else
// the connected user; a grantee's view of the connected user's own table is all).
// 0, or -51 with the driver's error as the extended error.
int S_execute_permission_query(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view table,
                               std::u16string_view grantee, int32_t* bits);

// The connected user's bits on a table named "owner.table" (the user the owner of a
// bare name): -25 without any.
int db_table_get_privilege_mask(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* bits);

}  // namespace vyr::informix
