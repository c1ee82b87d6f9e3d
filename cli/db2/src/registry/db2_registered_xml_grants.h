// The privileges of a registered table with XML columns: the table's, then each column's
// document and index-values tables' (vyr/cli/xml/xml_table_grants.h).
#pragma once

#include <cstdint>

#include "vyr/backend_api.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

int db_registered_xml_grant(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t mask, bool with_grant_option,
                            const VYRWCHAR* grantee);
int db_registered_xml_revoke(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t mask, const VYRWCHAR* grantee,
                             int32_t held);

}  // namespace vyr::db2
