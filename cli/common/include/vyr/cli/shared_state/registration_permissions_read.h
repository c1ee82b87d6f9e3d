// The connected user's privileges on a registered table, read as a table's permissions
// request reads them (DB_table_get_permissions over the table's name), for the CLI
// family's DB_registration_get_permissions.
#pragma once

#include <cstdint>

#include "vyr/backend_api.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// `with_database`: the build names a table with the registration's database in front
// (Informix's database:owner.table) when the registration has one. A registration whose
// table is gone answers QO_TABLE_NOREGISTERED; any failure leaves no bits.
int db_registration_table_permissions(DB_INSTANCE* inst, const DB_REGINFO& registration, bool with_database,
                                      int32_t* bits);

}  // namespace vyr::cli
