/*
 * Runs a listing query and turns its rows into heap arrays that the caller comes to own. Rows are
 * gathered in vectors first; only when the cursor has ended well are they copied into plain
 * arrays, and on a failure everything gathered is freed. The caller therefore gets either the
 * whole list or a zero count with null arrays.
 */
#include "vyr/light/odbc/light_listing.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/odbc/cli.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/light/odbc/names.h"

namespace {

// The zeroed extra character is the terminator. Null means that memory ran out.
VYRWCHAR* copy(const VYRWCHAR* text) {
  const size_t n = vyr::core::wlen(text);
  auto* out = static_cast<VYRWCHAR*>(std::calloc(n + 1, sizeof(VYRWCHAR)));
  if (out) std::memcpy(out, text, sizeof(VYRWCHAR) * n);
  return out;
}

void drop(std::vector<VYRWCHAR*>& texts) {
  for (VYRWCHAR* t : texts) std::free(t);
  texts.clear();
}

// The statement's end: -4 after the last row is success; a failure of the DBMS kept its
// diagnostic in the extended error.
int finish(vyr::odbc::CliCursor* cursor, int rc) {
  cursor->close();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// Copies the items bit by bit, so pointers in them pass to the new array and the vector must not
// free them afterwards. Callers skip empty vectors, since calloc of no items may give null, which
// they read as out of memory.
template <typename T>
T* hand_out(const std::vector<T>& items) {
  auto* out = static_cast<T*>(std::calloc(items.size(), sizeof(T)));
  if (out) std::memcpy(out, items.data(), items.size() * sizeof(T));
  return out;
}

}  // namespace

// The query must give the owner in column 1 and the table in column 2. No rows at all is a success
// with count 0 and null names.
int light_list_tables(DB_INSTANCE* inst, const VYRWCHAR* sql, LightListingName name_of, int32_t* count,
                      VYRWCHAR*** names) {
  *count = 0;
  *names = nullptr;
  VYRWCHAR owner[LIGHT_OWNER_LEN + 1] = {}, table[LIGHT_TABLE_LEN + 1] = {};
  const vyr::common::CursorParam read_as[] = {{DB_CT_NSTRING, LIGHT_OWNER_LEN - 1},
                                             {DB_CT_NSTRING, LIGHT_TABLE_LEN - 1}};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, nullptr, sql);
  if (rc == 0) rc = cursor.readColumnsAs(read_as);
  if (rc == 0) rc = cursor.execute();
  std::vector<VYRWCHAR*> found;
  // Columns are read before the first fetch, because execute already stands on the first row. The
  // loop ends through rc: the code for no more rows, which finish turns into 0, or a real failure.
  while (rc == 0) {
    rc = cursor.getWString(1, nullptr, owner, LIGHT_OWNER_LEN);
    if (rc == 0) rc = cursor.getWString(2, nullptr, table, LIGHT_TABLE_LEN);
    if (rc != 0) break;
    // The name must come from the malloc family, as drop releases it with std::free.
    VYRWCHAR* name = name_of(inst, owner, table);
    if (!name) rc = QO_OUT_OF_MEMORY;
    else found.push_back(name);
    if (rc == 0) rc = cursor.fetch();
  }
  rc = finish(&cursor, rc);
  if (rc == 0 && !found.empty() && !(*names = hand_out(found))) rc = QO_OUT_OF_MEMORY;
  if (rc != 0) {
    drop(found);
    return rc;
  }
  *count = int32_t(found.size());
  return 0;
}

int light_list_spatial_tables(DB_INSTANCE* inst, const VYRWCHAR* sql, LightListingName name_of, int32_t* count,
                              VYRWCHAR*** names, VYRWCHAR*** columns, int32_t** kinds, int32_t fixed_kind) {
  *count = 0;
  *names = nullptr, *columns = nullptr, *kinds = nullptr;
  VYRWCHAR owner[LIGHT_OWNER_LEN + 1] = {}, table[LIGHT_TABLE_LEN + 1] = {}, column[LIGHT_COLUMN_LEN + 1] = {};
  int32_t kind = fixed_kind;
  // The kind is the fourth column unless the build's kind is fixed.
  const vyr::common::CursorParam read_as[] = {{DB_CT_NSTRING, LIGHT_OWNER_LEN - 1},
                                             {DB_CT_NSTRING, LIGHT_TABLE_LEN - 1},
                                             {DB_CT_NSTRING, LIGHT_COLUMN_LEN - 1},
                                             {DB_CT_INTEGER, 0}};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, nullptr, sql);
  // A negative fixed_kind means that the query has a fourth column with the kind; otherwise three
  // columns are described and the given kind serves for every spatial row.
  if (rc == 0) rc = cursor.readColumnsAs(std::span(read_as, fixed_kind < 0 ? 4 : 3));
  if (rc == 0) rc = cursor.execute();
  std::vector<VYRWCHAR*> found, found_columns;
  std::vector<int32_t> found_kinds;
  while (rc == 0) {
    int column_ind = 0;
    rc = cursor.getWString(1, nullptr, owner, LIGHT_OWNER_LEN);
    if (rc == 0) rc = cursor.getWString(2, nullptr, table, LIGHT_TABLE_LEN);
    if (rc == 0) rc = cursor.getWString(3, &column_ind, column, LIGHT_COLUMN_LEN);
    if (rc == 0 && fixed_kind < 0) rc = cursor.getInt(4, nullptr, &kind);
    if (rc != 0) break;
    // A null column name marks a table without a spatial column: its entry gets a null column and
    // kind -1, but the table is still listed.
    const bool spatial = column_ind != vyr::common::kCursorNull;
    VYRWCHAR* name = name_of(inst, owner, table);
    VYRWCHAR* col = spatial ? copy(column) : nullptr;
    // Neither text is in a vector yet, so drop would miss them; both are freed here.
    if (!name || (spatial && !col)) {
      std::free(name);
      std::free(col);
      rc = QO_OUT_OF_MEMORY;
      break;
    }
    // The three vectors grow together, so that one index describes the same table in all three
    // arrays.
    found.push_back(name);
    found_columns.push_back(col);
    found_kinds.push_back(spatial ? kind : -1);
    rc = cursor.fetch();
  }
  rc = finish(&cursor, rc);
  if (rc == 0 && !found.empty()) {
    *names = hand_out(found);
    *columns = hand_out(found_columns);
    *kinds = hand_out(found_kinds);
    if (!*names || !*columns || !*kinds) rc = QO_OUT_OF_MEMORY;
  }
  if (rc != 0) {
    // Null column entries are harmless here, as free ignores null.
    drop(found);
    drop(found_columns);
    std::free(*names), std::free(*columns), std::free(*kinds);
    *names = nullptr, *columns = nullptr, *kinds = nullptr;
    return rc;
  }
  *count = int32_t(found.size());
  return 0;
}
