/*
 * Keeps, per statement id, the ordered kinds of markers a generator wrote, and counts the
 * parameters they stand for. Separately, it turns a literal integer list in a text into markers
 * plus values: a strict check accepts the list, then a lenient parser reads the numbers. The
 * functions that grow containers catch a failed allocation and answer QO_OUT_OF_MEMORY.
 */
#include "connection/db2_param_groups.h"

#include <new>

#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

// The pointer is good only until another entry is added, because the vector may move its entries;
// the callers here use it at once.
Db2ParamGroupEntry* find_or_add(Db2ParamGroups& groups, int32_t statement_id) {
  for (Db2ParamGroupEntry& e : groups.entries) {
    if (e.statement_id == statement_id) return &e;
  }
  groups.entries.push_back(Db2ParamGroupEntry{statement_id, {}});
  return &groups.entries.back();
}

int32_t markers_of(int32_t kind) {
  switch (kind) {
    case kGroupLineage1:
    case kGroupLineage2:
    case kGroupLineage5:
      return 2;
    case kGroupLineage3:
    case kGroupLineage4:
      return 3;
    case kGroupLogFile:
    case kGroupFilter:
    case kGroupKeyset:
      return 1;
    default:
      return 0;
  }
}

bool name_char(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$' ||
         c == u'#' || c == u'@';
}

// Accepts names such as "T.ID"; refuses an empty part ("T..ID", "T.") and a part that starts with
// a digit.
bool plain_column(std::u16string_view column) {
  if (column.empty()) return false;
  bool part_start = true;
  for (char16_t c : column) {
    if (c == u'.') {
      if (part_start) return false;
      part_start = true;
      continue;
    }
    if (!name_char(c) || (part_start && c >= u'0' && c <= u'9')) return false;
    part_start = false;
  }
  return !part_start;
}

// The values of "<n>,<n>,..." with blanks around each, or false for anything else.
bool integer_list(std::u16string_view list, std::string* narrow) {
  bool digit_seen = false;
  bool item_done = false;
  for (char16_t c : list) {
    if (c == u' ') {
      // A blank after digits closes the number, so "7 8" is refused while "7 , 8" passes.
      if (digit_seen) item_done = true;
    } else if (c >= u'0' && c <= u'9') {
      if (item_done) return false;
      digit_seen = true;
    } else if (c == u'-' && !digit_seen && !item_done) {
    } else if (c == u',') {
      if (!digit_seen) return false;
      digit_seen = item_done = false;
    } else {
      return false;
    }
    narrow->push_back(static_cast<char>(c));
  }
  // A comma clears the flag, so an empty list or one with a trailing comma ends here as false.
  return digit_seen;
}

}  // namespace

// A generator that writes a statement id again starts here; otherwise the new kinds would be
// appended to the old ones and the count would be too high.
int db_param_list_reset(Db2ParamGroups& groups, int32_t statement_id) {
  try {
    find_or_add(groups, statement_id)->kinds.clear();
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_param_list_add(Db2ParamGroups& groups, int32_t statement_id, int32_t kind) {
  try {
    find_or_add(groups, statement_id)->kinds.push_back(kind);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

const Db2ParamGroupEntry* db_param_list_find(const Db2ParamGroups& groups, int32_t statement_id) {
  for (const Db2ParamGroupEntry& e : groups.entries) {
    if (e.statement_id == statement_id) return &e;
  }
  return nullptr;
}

// Kinds 3, 6 and 8 give 3 + 1 + 1 = 5 markers.
int32_t db_param_list_count_params(const Db2ParamGroups& groups, int32_t statement_id) {
  const Db2ParamGroupEntry* e = db_param_list_find(groups, statement_id);
  if (!e) return 0;
  int32_t n = 0;
  for (int32_t kind : e->kinds) n += markers_of(kind);
  return n;
}

int db_in_list_parse_int64(std::string_view list, std::vector<int64_t>* values) {
  try {
    values->clear();
    size_t start = 0;
    // The bound includes the list's end, so every list gives at least one value: an empty item, or
    // an empty list, reads as 0. "5, -3" gives 5 and -3.
    while (start <= list.size()) {
      size_t end = list.find(',', start);
      if (end == std::string_view::npos) end = list.size();
      size_t i = start;
      while (i < end && list[i] == ' ') ++i;
      bool negative = false;
      if (i < end && list[i] == '-') {
        negative = true;
        ++i;
      }
      int64_t v = 0;
      for (; i < end && list[i] >= '0' && list[i] <= '9'; ++i) v = v * 10 + (list[i] - '0');
      values->push_back(negative ? -v : v);
      start = end + 1;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_in_list_parameterize(std::u16string_view sql, std::u16string_view column, bool* found, Db2InList* out) {
  *found = false;
  if (!plain_column(column)) return QO_INVALID_NAME;
  try {
    // The match is exact: same case, one blank on each side of IN.
    const std::u16string pattern = std::u16string(column) + u" IN (";
    size_t at = 0;
    while ((at = sql.find(pattern, at)) != std::u16string_view::npos) {
      const size_t list_start = at + pattern.size();
      // The column itself, not the end of a longer name.
      const bool whole = at == 0 || !name_char(sql[at - 1]);
      const size_t close = sql.find(u')', list_start);
      std::string narrow;
      if (!whole || close == std::u16string_view::npos ||
          !integer_list(sql.substr(list_start, close - list_start), &narrow)) {
        // A rejected match isn't the end: the search goes on behind its parenthesis, so a subquery
        // or a longer name such as "OLD_ID" doesn't hide a later list for "ID".
        at = list_start;
        continue;
      }
      // The result is built in a local and moved out last, so an allocation failure leaves the
      // caller's output as it was. For column "ID", "ID IN (7,-8)" becomes "ID IN (?,?) " with the
      // values 7 and -8.
      Db2InList list;
      if (int rc = db_in_list_parse_int64(narrow, &list.values)) return rc;
      list.sql.reserve(sql.size() + list.values.size() * 8);
      list.sql.append(sql.substr(0, list_start));
      for (size_t i = 0; i < list.values.size(); ++i) list.sql.append(i ? u",?" : u"?");
      list.sql.append(u") ");
      list.sql.append(sql.substr(close + 1));
      *out = std::move(list);
      *found = true;
      return 0;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::db2
