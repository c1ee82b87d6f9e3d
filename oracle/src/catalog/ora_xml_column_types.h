// The XML columns of a table's column list, as the XML-column cache knows them: below
// the table describe, which marks them, and the XML streams, which read them.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"
#include "vyr/column_def.h"

namespace vyr::ora {

// A bare table name in the connected user's schema, a qualified one as it is.
std::u16string db_xml_owned_table(DB_INSTANCE* inst, const std::u16string& table);

// Integer columns (type 2) of a table's column list that the XML-column cache knows as
// the table's XML columns (names compared exactly) become XML (type 10, size and
// decimal digits 0). -12.
int32_t db_xml_mark_xml_columns(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t count, DB_COLUMN_DEF* defs);

}  // namespace vyr::ora
