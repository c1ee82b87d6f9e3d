#include "vyr/common/xml_index_tag_rows.h"

namespace vyr::common {

namespace {

// The markers in order; a new tag's data type goes after its name.
int run_tag_row(Cursor& cursor, int32_t index_id, const DB_XMLINDEX_TAG& tag, bool with_type) {
  int marker = 1;
  int rc = cursor.setInt(marker++, 0, index_id);
  if (rc == 0) rc = cursor.setWString(marker++, 0, tag.tag_name);
  if (rc == 0 && with_type) rc = cursor.setInt(marker++, 0, tag.data_type);
  if (rc == 0) rc = cursor.setInt(marker++, 0, tag.tag_alias);
  if (rc == 0) rc = cursor.setWString(marker++, tag.description[0] ? 0 : 1, tag.description);
  if (rc == 0) rc = cursor.setInt(marker, 0, tag.is_excluded);
  if (rc == 0) rc = cursor.execute();
  return rc;
}

}  // namespace

int db_xmlindex_tag_row_run(Cursor& cursor, int32_t index_id, const DB_XMLINDEX_TAG& tag) {
  return run_tag_row(cursor, index_id, tag, false);
}

int db_xmlindex_tag_insert_run(Cursor& cursor, int32_t index_id, const DB_XMLINDEX_TAG& tag) {
  return run_tag_row(cursor, index_id, tag, true);
}

}  // namespace vyr::common
