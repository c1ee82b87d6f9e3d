#include "vyr/cli/tables/table_lists.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "vyr/backend/registration.h"
#include "vyr/cli/tables/table_privileges.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

using Text = std::u16string;

constexpr size_t kListNameLen = 226;
constexpr int32_t kListGrowth = 100;

}  // namespace

int ListedNames::append(const Text& name) {
  if (count == room) {
    auto* grown = static_cast<VYRWCHAR**>(std::realloc(names, size_t(room + kListGrowth) * sizeof(VYRWCHAR*)));
    if (!grown) return QO_OUT_OF_MEMORY;
    names = grown;
    for (int32_t i = room; i < room + kListGrowth; ++i) names[i] = nullptr;
    room += kListGrowth;
  }
  auto* slot = static_cast<VYRWCHAR*>(std::calloc(kListNameLen, sizeof(VYRWCHAR)));
  if (!slot) return QO_OUT_OF_MEMORY;
  vyr::core::wcopy(slot, kListNameLen, name);
  names[count++] = slot;
  return 0;
}

void ListedNames::release() {
  for (int32_t i = 0; i < count; ++i) std::free(names[i]);
  std::free(names);
  names = nullptr;
  count = room = 0;
}

void ListedNames::drop_last() {
  std::free(names[--count]);
  names[count] = nullptr;
}

int db_table_list_rows(const TableListPolicy& p, DB_INSTANCE* inst, vyr::odbc::CliCursor& cursor, int rc,
                       const Text& database, const Text& user, int32_t wanted, int32_t* count, VYRWCHAR*** names) {
  ListedNames list;
  try {
    Text last_owner, last_table;
    bool have_last = false, last_kept = false;
    int32_t gathered = 0;
    auto short_of_mask = [&] { return wanted != 0 && last_kept && (gathered & wanted) != wanted; };
    for (; rc == 0; rc = cursor.fetch()) {
      VYRWCHAR owner_buf[130] = {}, table_buf[130] = {}, type_buf[16] = {};
      int null = 0;
      if ((rc = cursor.getWString(2, &null, owner_buf, 130)) != 0) break;
      if ((rc = cursor.getWString(3, &null, table_buf, 130)) != 0) break;
      if (wanted && (rc = cursor.getWString(1, &null, type_buf, 16)) != 0) break;
      const Text owner = vyr::core::wstr(owner_buf), table = vyr::core::wstr(table_buf);
      const int32_t bit = db_privilege_bit(vyr::core::wstr(type_buf));
      if (have_last && owner == last_owner && table == last_table) {
        if (last_kept) gathered |= bit;
        continue;
      }
      if (short_of_mask()) list.drop_last();
      have_last = true;
      last_owner = owner;
      last_table = table;
      gathered = p.owned_by(inst, owner, user) ? kPrivAll : bit;
      last_kept = p.listable(inst, owner, table);
      if (!last_kept) continue;
      const Text shown = p.listed_owner(inst, owner);
      if ((rc = list.append(shown.empty() ? table : database + u"." + shown + u"." + table)) != 0) break;
    }
    if (rc == QO_NO_MORE_ROWS) {
      if (short_of_mask()) list.drop_last();
      rc = 0;
    }
  } catch (...) {
    rc = QO_OUT_OF_MEMORY;
  }
  if (rc != 0) {
    list.release();
    return rc;
  }
  *count = list.count;
  *names = list.names;
  return 0;
}

int db_table_content_rows(const TableContentPolicy& p, DB_INSTANCE* inst, vyr::odbc::CliCursor& cursor, int rc,
                          const VYRWCHAR* database, bool spatial, VYRWCHAR*** names_out, VYRWCHAR*** columns_out,
                          int32_t** kinds_out, int32_t* count) {
  ListedNames names;
  std::vector<VYRWCHAR*> columns;
  std::vector<int32_t> kinds;
  for (; rc == 0; rc = cursor.fetch()) {
    VYRWCHAR owner_buf[130] = {}, table_buf[130] = {}, column_buf[130] = {}, type_buf[32] = {};
    int null = 0;
    if ((rc = cursor.getWString(1, &null, owner_buf, 130)) != 0) break;
    if ((rc = cursor.getWString(2, &null, table_buf, 130)) != 0) break;
    const Text table = vyr::core::wstr(table_buf);
    const Text owner = p.named_owner(inst, vyr::core::wstr(owner_buf));
    if (!p.listable(inst, vyr::core::wstr(owner_buf), table)) continue;
    VYRWCHAR name[kListNameLen] = {};
    DB_table_make_name(database, owner.c_str(), table.c_str(), name);
    if ((rc = names.append(vyr::core::wstr(name))) != 0) break;
    if (!spatial) continue;
    if (cursor.columnCount() >= 4) {
      if ((rc = cursor.getWString(3, &null, column_buf, 130)) != 0) break;
      if ((rc = cursor.getWString(4, &null, type_buf, 32)) != 0) break;
    }
    VYRWCHAR* column = nullptr;
    if (column_buf[0]) {
      const size_t n = vyr::core::wstr(column_buf).size() + 1;
      column = static_cast<VYRWCHAR*>(std::calloc(n, sizeof(VYRWCHAR)));
      if (!column) {
        rc = QO_OUT_OF_MEMORY;
        break;
      }
      std::memcpy(column, column_buf, n * sizeof(VYRWCHAR));
    }
    columns.push_back(column);
    kinds.push_back(p.column_kind(vyr::core::wstr(type_buf)));
  }
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  *count = names.count;
  *names_out = names.names;
  if (spatial && columns_out && kinds_out && names.count > 0) {
    *columns_out = static_cast<VYRWCHAR**>(std::calloc(columns.size(), sizeof(VYRWCHAR*)));
    *kinds_out = static_cast<int32_t*>(std::calloc(kinds.size(), sizeof(int32_t)));
    if (!*columns_out || !*kinds_out) {
      for (VYRWCHAR* c : columns) std::free(c);
      return QO_OUT_OF_MEMORY;
    }
    for (size_t i = 0; i < columns.size(); ++i) (*columns_out)[i] = columns[i];
    for (size_t i = 0; i < kinds.size(); ++i) (*kinds_out)[i] = kinds[i];
  } else {
    for (VYRWCHAR* c : columns) std::free(c);
  }
  return rc;
}

int db_table_content_list(const TableContentRun& run, DB_INSTANCE* inst, int32_t bits, int32_t* count,
                          VYRWCHAR*** names, VYRWCHAR*** spatial_columns, int32_t** kinds) {
  int rc = 0;
  for (int attempt = 1;; ++attempt) {
    *count = 0;
    *names = nullptr;
    if (spatial_columns) *spatial_columns = nullptr;
    if (kinds) *kinds = nullptr;
    try {
      rc = run.once(inst, bits, names, spatial_columns, kinds, count);
    } catch (...) {
      rc = QO_OUT_OF_MEMORY;
    }
    if (rc != QO_DB_CONNECTION_LOST || attempt == 3) break;
    for (int32_t i = 0; i < *count; ++i) std::free((*names)[i]);
    std::free(*names);
    if (spatial_columns && *spatial_columns) {
      for (int32_t i = 0; i < *count; ++i) std::free((*spatial_columns)[i]);
      std::free(*spatial_columns);
    }
    if (kinds) std::free(*kinds);
    if (int again = run.reconnect(inst)) return again;
  }
  return rc;
}

}  // namespace vyr::cli
