// Object names of the SAP HANA build: the light family's parser with HANA's report of
// an owner part that does not fit (the name is refused, -56).
#pragma once

#include "connection/hn_instance.h"
#include "vyr/light/odbc/names.h"

namespace vyr::hana {

[[nodiscard]]
int db_parse_table_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner, VYRWCHAR* database,
                        VYRWCHAR* owner, VYRWCHAR* table);

}  // namespace vyr::hana
