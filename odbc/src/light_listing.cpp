/*
 * Runs a catalogue query through the CLI and returns its rows as heap arrays, passing each owner
 * and table through the caller's name_of callback to make one name. Rows gather in vectors while
 * fetching, finish() then settles the return code and frees the statement, and hand_out() turns
 * the vectors into plain arrays last. The outputs are cleared at the start and the count is set
 * only on success, so a failed or empty listing leaves null arrays and a count of zero. On success
 * the caller owns the arrays and the strings in them.
 */
#include "vyr/odbc/light_listing.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli.h"
#include "vyr/odbc/names.h"

namespace {

VYRWCHAR* copy(const VYRWCHAR* text) {
  const size_t n = vyr::core::wlen(text);
  // The extra zeroed unit is the terminator, as only n units are copied.
  auto* out = static_cast<VYRWCHAR*>(std::calloc(n + 1, sizeof(VYRWCHAR)));
  if (out) std::memcpy(out, text, sizeof(VYRWCHAR) * n);
  return out;
}

void drop(std::vector<VYRWCHAR*>& texts) {
  for (VYRWCHAR* t : texts) std::free(t);
  texts.clear();
}

// The statement's end: -4 after the last row is success; a failure keeps its diagnostic.
int finish(DB_INSTANCE* inst, DB_CLI_STMT* s, int rc) {
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  else if (rc != QO_OUT_OF_MEMORY) db_cli_set_instance_xerr(inst, s);
  // Freeing comes after the diagnostic has been read, because the diagnostic belongs to the
  // statement.
  db_cli_free(s);
  return rc;
}

// Callers skip empty lists: calloc of zero items may return null, which they would take for lack
// of memory.
template <typename T>
T* hand_out(const std::vector<T>& items) {
  auto* out = static_cast<T*>(std::calloc(items.size(), sizeof(T)));
  if (out) std::memcpy(out, items.data(), items.size() * sizeof(T));
  return out;
}

}  // namespace

int light_list_tables(DB_INSTANCE* inst, const VYRWCHAR* sql, LightListingName name_of, int32_t* count,
                      VYRWCHAR*** names) {
  *count = 0;
  *names = nullptr;
  VYRWCHAR owner[LIGHT_OWNER_LEN + 1] = {}, table[LIGHT_TABLE_LEN + 1] = {};
  DB_CLI_STMT s;
  db_cli_init(inst, &s);
  int rc = db_cli_prepare_stmt(&s, sql);
  if (rc == 0) rc = db_cli_define_by_pos(&s, SQL_C_WCHAR, owner, LIGHT_OWNER_LEN, nullptr);
  if (rc == 0) rc = db_cli_define_by_pos(&s, SQL_C_WCHAR, table, LIGHT_TABLE_LEN, nullptr);
  if (rc == 0) rc = db_cli_execute_stmt(&s, 1);
  std::vector<VYRWCHAR*> found;
  // The loop can only end with a nonzero rc; the normal one is QO_NO_MORE_ROWS, which finish()
  // turns into 0.
  while (rc == 0 && (rc = db_cli_fetch(&s)) == 0) {
    VYRWCHAR* name = name_of(inst, owner, table);
    if (!name) rc = QO_OUT_OF_MEMORY;
    else found.push_back(name);
  }
  rc = finish(inst, &s, rc);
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
  SQLLEN column_ind = 0;
  int32_t kind = fixed_kind;
  DB_CLI_STMT s;
  db_cli_init(inst, &s);
  int rc = db_cli_prepare_stmt(&s, sql);
  if (rc == 0) rc = db_cli_define_by_pos(&s, SQL_C_WCHAR, owner, LIGHT_OWNER_LEN, nullptr);
  if (rc == 0) rc = db_cli_define_by_pos(&s, SQL_C_WCHAR, table, LIGHT_TABLE_LEN, nullptr);
  if (rc == 0) rc = db_cli_define_by_pos(&s, SQL_C_WCHAR, column, LIGHT_COLUMN_LEN, &column_ind);
  // A negative fixed_kind means the query has a fourth column with the kind; otherwise three
  // columns are enough.
  if (rc == 0 && fixed_kind < 0) rc = db_cli_define_by_pos(&s, SQL_C_SLONG, &kind, sizeof kind, nullptr);
  if (rc == 0) rc = db_cli_execute_stmt(&s, 1);
  std::vector<VYRWCHAR*> found, found_columns;
  std::vector<int32_t> found_kinds;
  while (rc == 0 && (rc = db_cli_fetch(&s)) == 0) {
    // A null column name marks a table without a spatial column: it is still listed, with a null
    // column and kind -1.
    const bool spatial = column_ind != SQL_NULL_DATA;
    VYRWCHAR* name = name_of(inst, owner, table);
    VYRWCHAR* col = spatial ? copy(column) : nullptr;
    if (!name || (spatial && !col)) {
      std::free(name);
      std::free(col);
      rc = QO_OUT_OF_MEMORY;
      break;
    }
    found.push_back(name);
    found_columns.push_back(col);
    found_kinds.push_back(spatial ? kind : -1);
  }
  rc = finish(inst, &s, rc);
  if (rc == 0 && !found.empty()) {
    *names = hand_out(found);
    *columns = hand_out(found_columns);
    *kinds = hand_out(found_kinds);
    if (!*names || !*columns || !*kinds) rc = QO_OUT_OF_MEMORY;
  }
  if (rc != 0) {
    drop(found);
    drop(found_columns);
    // Some of the three arrays may have been allocated before another failed; free ignores the
    // null ones.
    std::free(*names), std::free(*columns), std::free(*kinds);
    *names = nullptr, *columns = nullptr, *kinds = nullptr;
    return rc;
  }
  *count = int32_t(found.size());
  return 0;
}
