#include "vyr/common/xml_index_tag_rows.h"

namespace vyr::common {

int db_xmlindex_tag_row_run(Cursor& cursor, int32_t index_id, const DB_XMLINDEX_TAG& tag) {
  int rc = cursor.setInt(1, 0, index_id);
  if (rc == 0) rc = cursor.setWString(2, 0, tag.tag_name);
  if (rc == 0) rc = cursor.setInt(3, 0, tag.tag_alias);
  if (rc == 0) rc = cursor.setWString(4, tag.description[0] ? 0 : 1, tag.description);
  if (rc == 0) rc = cursor.setInt(5, 0, tag.is_excluded);
  if (rc == 0) rc = cursor.execute();
  return rc;
}

int db_xmlindex_tag_insert_run(Cursor& cursor, int32_t index_id, const DB_XMLINDEX_TAG& tag) {
  int rc = cursor.setInt(1, 0, index_id);
  if (rc == 0) rc = cursor.setWString(2, 0, tag.tag_name);
  if (rc == 0) rc = cursor.setInt(3, 0, tag.data_type);
  if (rc == 0) rc = cursor.setInt(4, 0, tag.tag_alias);
  if (rc == 0) rc = cursor.setWString(5, tag.description[0] ? 0 : 1, tag.description);
  if (rc == 0) rc = cursor.setInt(6, 0, tag.is_excluded);
  if (rc == 0) rc = cursor.execute();
  return rc;
}

}  // namespace vyr::common
