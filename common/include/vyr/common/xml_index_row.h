// The row every back-end's XML index definition query selects (index_id, owner,
// index_name, index_type, description), read off the cursor's current row.
#pragma once

#include "vyr/common/cursor.h"
#include "vyr/xml_index_record.h"

namespace vyr::common {

// The record cleared (no tags), then the five columns read into it, the texts cut to
// their fields; the first failure of a read is returned.
int db_xml_index_row_read(Cursor& cursor, DB_XMLINDEX_INFO* out);

}  // namespace vyr::common
