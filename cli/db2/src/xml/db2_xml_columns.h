// A new XML column of a registered table in either storage kind (see db2_xml_columns.cpp).
#pragma once

#include "vyr/backend/xml.h"
#include "vyr/reginfo.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// The column made; the engine storage writes its new column id into it, the native one
// may add the row-id column to the registration.
int db_xml_column_create(DB_INSTANCE* inst, DB_XMLCOLUMN_INFO* column, const DB_XMLINDEX_INFO* index,
                         DB_REGINFO* registration);

}  // namespace vyr::db2
