#include "vyr/cli/tables/index_lists.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/common/id_lists.h"

namespace vyr::cli {

using Text = std::u16string;

int db_index_rows_read(const PrimaryCalls& calls, vyr::odbc::CliCursor& st, int rc, int32_t* count,
                       DB_INDEX_DESC** out, std::vector<int32_t>* clustered) {
  *count = 0;
  *out = nullptr;
  std::vector<DB_INDEX_DESC> list;
  auto release = [&] {
    for (DB_INDEX_DESC& d : list) {
      std::free(d.column_names);
      std::free(d.sort_orders);
    }
  };
  for (; rc == 0; rc = st.fetch()) {
    Text index, column;
    bool null = false;
    int64_t unique = 0, descending = 0, type = 0;
    calls.text(st, 1, &null, &index);
    calls.text(st, 2, &null, &column);
    calls.int64(st, 3, &null, &unique);
    calls.int64(st, 4, &null, &descending);
    calls.int64(st, 5, &null, &type);
    if (list.empty() || vyr::core::wstr(list.back().index_name) != index) {
      DB_INDEX_DESC d{};
      vyr::core::wcopy(d.index_name, DB_INDEX_NAME_LEN, index);
      d.unique = unique == 1;
      list.push_back(d);
      if (clustered) clustered->push_back(type == 1 ? 1 : 0);
    }
    DB_INDEX_DESC& d = list.back();
    auto* names = static_cast<VYRWCHAR(*)[DB_INDEX_COLUMN_LEN]>(
        std::realloc(d.column_names, sizeof(*d.column_names) * (d.column_count + 1)));
    if (!names) { release(); return QO_OUT_OF_MEMORY; }
    d.column_names = names;
    auto* orders = static_cast<int32_t*>(std::realloc(d.sort_orders, sizeof(int32_t) * (d.column_count + 1)));
    if (!orders) { release(); return QO_OUT_OF_MEMORY; }
    d.sort_orders = orders;
    vyr::core::wcopy(d.column_names[d.column_count], DB_INDEX_COLUMN_LEN, column);
    d.sort_orders[d.column_count] = descending == 1 ? 0 : 1;
    ++d.column_count;
  }
  if (rc != QO_NO_MORE_ROWS) { release(); return rc; }
  if (int handed = vyr::common::db_hand_out_list(list, out, count)) {
    release();
    return handed;
  }
  return 0;
}

}  // namespace vyr::cli
