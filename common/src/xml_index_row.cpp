#include "vyr/common/xml_index_row.h"

#include <cstring>

namespace vyr::common {

int db_xml_index_row_read(Cursor& cursor, DB_XMLINDEX_INFO* out) {
  std::memset(out, 0, sizeof *out);
  int null = 0;
  int rc = cursor.getInt(1, &null, &out->index_id);
  if (rc == 0) rc = cursor.getWString(2, &null, out->owner, DB_XMLINDEX_NAME_LEN);
  if (rc == 0) rc = cursor.getWString(3, &null, out->index_name, DB_XMLINDEX_NAME_LEN);
  if (rc == 0) rc = cursor.getInt(4, &null, &out->index_type);
  if (rc == 0) rc = cursor.getWString(5, &null, out->description, DB_XMLINDEX_DESCRIPTION_LEN);
  return rc;
}

}  // namespace vyr::common
