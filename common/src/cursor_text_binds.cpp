#include "vyr/common/cursor_text_binds.h"

namespace vyr::common {

int db_cursor_execute_texts(Cursor& cursor, std::initializer_list<const char*> texts) {
  int pos = 0;
  for (const char* text : texts)
    if (int rc = cursor.setString(++pos, 0, text)) return rc;
  return cursor.execute();
}

int db_cursor_execute_texts(Cursor& cursor, std::initializer_list<const VYRWCHAR*> texts) {
  int pos = 0;
  for (const VYRWCHAR* text : texts)
    if (int rc = cursor.setWString(++pos, 0, text)) return rc;
  return cursor.execute();
}

}  // namespace vyr::common
