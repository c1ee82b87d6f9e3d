// The catalogue writes of an XML index's tags, one call of the DBMS's tag procedure a tag.
#pragma once

#include <cstdint>

#include "vyr/common/cursor.h"
#include "vyr/xml_index_record.h"

namespace vyr::common {

// Binds the index id, the tag's name, alias, description (NULL when empty) and exclusion
// to markers 1 to 5 of the prepared statement and runs it.
int db_xmlindex_tag_row_run(Cursor& cursor, int32_t index_id, const DB_XMLINDEX_TAG& tag);
// A new tag: the index id, the tag's name, data type, alias, description (NULL when
// empty) and exclusion to markers 1 to 6, then the run; the caller reads the new tag's
// id as its DBMS hands it back.
int db_xmlindex_tag_insert_run(Cursor& cursor, int32_t index_id, const DB_XMLINDEX_TAG& tag);

}  // namespace vyr::common
