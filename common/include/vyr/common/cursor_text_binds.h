// A prepared statement whose markers all take texts, run with them: the catalogue
// look-ups that ask by owner, table or index name bind their names this way.
#pragma once

#include <initializer_list>

#include "vyr/common/cursor.h"
#include "vyr/types.h"

namespace vyr::common {

// Each text bound to the next marker from 1 on, then the statement run. The first
// failing bind's code (nothing runs then), or the execution's: QO_NO_MORE_ROWS for a
// result without rows, else 0 with its first row current.
int db_cursor_execute_texts(Cursor& cursor, std::initializer_list<const char*> texts);
int db_cursor_execute_texts(Cursor& cursor, std::initializer_list<const VYRWCHAR*> texts);

}  // namespace vyr::common
