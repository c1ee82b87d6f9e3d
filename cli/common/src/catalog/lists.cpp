/*
 * Orders database names for listing and turns vectors into arrays that the caller receives with a
 * count. The number lists are handed out by db_hand_out_list, while the wide strings are allocated
 * here.
 */
#include "vyr/cli/catalog/lists.h"

#include <cstdlib>
#include <cstring>

#include "vyr/common/id_lists.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

bool same_name(const std::u16string& a, const std::u16string& b, bool case_sensitive) {
  return case_sensitive ? a == b : vyr::core::wequal_nocase(a, b);
}

}  // namespace

std::vector<std::u16string> db_database_list_order(std::vector<std::u16string> list, const std::u16string& current,
                                                   const std::u16string& admin, const std::u16string& default_database,
                                                   bool sensitive) {
  // Besides having nothing to order, an empty list would make end() - 1 below invalid.
  if (list.empty()) return list;
  // When the current database is the admin one, a second entry is needed: one goes to the front
  // and one stays at the end. With current and admin both M, [M, X] becomes [M, X, default, M].
  if (same_name(current, admin, sensitive)) list.push_back(admin);
  bool admin_placed = false, current_moved = false;
  for (size_t pos = 0; pos < list.size() && !(admin_placed && current_moved); ++pos) {
    if (!admin_placed && same_name(list[pos], admin, sensitive)) {
      std::u16string moved = list[pos];
      list.erase(list.begin() + static_cast<long>(pos));
      list.push_back(moved);
      admin_placed = true;
    }
    // Tested after the admin move on purpose: the erase slides the next name into pos, and the
    // loop would otherwise step past it. For [A, B, C] with admin A and current B, B is found at
    // position 0 in the same pass.
    if (!current_moved && same_name(list[pos], current, sensitive)) {
      std::u16string moved = list[pos];
      list.erase(list.begin() + static_cast<long>(pos));
      list.insert(list.begin(), moved);
      current_moved = true;
    }
  }
  list.insert(list.end() - 1, default_database);
  return list;
}

int db_parse_id_list(const char* text, int32_t* count, int64_t** values) {
  return vyr::common::db_parse_id_list(text, count, values);
}

// Entries all have the same fixed size, and each is a separate allocation, as is the array itself.
// The outputs are set last, so a failure leaves 0 and null.
int db_wide_list_answer(const std::vector<std::u16string>& texts, int32_t* count, VYRWCHAR*** out) {
  *count = 0;
  *out = nullptr;
  if (texts.empty()) return 0;
  auto** list = static_cast<VYRWCHAR**>(std::calloc(texts.size(), sizeof(VYRWCHAR*)));
  if (!list) return QO_OUT_OF_MEMORY;
  for (size_t i = 0; i < texts.size(); ++i) {
    list[i] = static_cast<VYRWCHAR*>(std::calloc(kWideListEntryUnits, sizeof(VYRWCHAR)));
    if (!list[i]) {
      // Entries below i are the ones allocated so far.
      for (size_t j = 0; j < i; ++j) std::free(list[j]);
      std::free(list);
      return QO_OUT_OF_MEMORY;
    }
    vyr::core::wcopy(list[i], kWideListEntryUnits, texts[i]);
  }
  *count = static_cast<int32_t>(texts.size());
  *out = list;
  return 0;
}

int db_read_int32_list(const PrimaryCalls& calls, vyr::odbc::CliCursor& st, int32_t* count, int32_t** ids) {
  int rc = st.execute();
  std::vector<int32_t> found;
  for (; rc == 0; rc = st.fetch()) {
    bool null = false;
    int64_t id = 0;
    calls.int64(st, 1, &null, &id);
    found.push_back(int32_t(id));
  }
  // Running out of rows is the normal end; any other code is an error, and the ids collected so
  // far are dropped.
  if (rc != QO_NO_MORE_ROWS) return rc;
  return vyr::common::db_hand_out_list(found, ids, count);
}

int db_ids_hand_out(const std::vector<int32_t>& ids, int32_t** out, int32_t* count) {
  *out = nullptr;
  *count = 0;
  return vyr::common::db_hand_out_list(ids, out, count);
}

}  // namespace vyr::cli
