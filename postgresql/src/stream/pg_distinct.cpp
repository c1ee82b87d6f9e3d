/*
 * Counts the occurrences of sorted values in one pass: a value equal to the last one raises the
 * last entry's count, another value opens a new entry. Equal values must therefore arrive next to
 * each other, or they end up in separate entries. The caller keeps the last value and the capacity
 * between calls, while the list owns its entries and the chained text blocks until it is freed.
 * The value kind, found from the type of a query's first column, decides whether new entries also
 * get text buffers.
 */
#include "stream/pg_distinct.h"

#include <cstdlib>
#include <cstring>

#include "vyr/errors.h"

namespace vyr::pg {
namespace {

bool same_date(const DB_DATE_VALUE& a, const DB_DATE_VALUE& b) {
  // Weekday, day of year and daylight flag follow from the rest.
  return a.tm_sec == b.tm_sec && a.tm_min == b.tm_min && a.tm_hour == b.tm_hour && a.tm_mday == b.tm_mday &&
         a.tm_mon == b.tm_mon && a.tm_year == b.tm_year;
}

size_t wlen_n(const VYRWCHAR* s, size_t most) {
  size_t n = 0;
  while (n < most && s[n]) ++n;
  return n;
}

// Opens a new entry for a value: refused when the limit is reached; grown first when
// the new entry would not fit, so the count never points past the entries.
int open_entry(int32_t limit, int32_t kind, int32_t length, int32_t* capacity, DB_DISTINCT_LIST* list) {
  // A limit of 0 or less means no limit; with 100, the 101st distinct value is refused and the
  // list stays as it was.
  if (limit > 0 && list->count >= limit) return QO_TOO_MANY_DISTINCT;
  if (list->count + 1 > *capacity)
    if (int rc = db_array_grow_attr_buffers(kind, length, capacity, list)) return rc;
  // Raised only once the room is there, so a failed growth leaves the count alone.
  ++list->count;
  return 0;
}

}  // namespace

int db_array_grow_attr_buffers(int32_t kind, int32_t column_length, int32_t* capacity, DB_DISTINCT_LIST* list) {
  if (!capacity || !list) return QO_INVALID_POINTER;
  // Without entries the capacity passed in is ignored and counting starts from 0.
  int32_t old = list->entries ? *capacity : 0;
  int32_t grown = old + DB_DISTINCT_GROWTH;
  auto* entries = static_cast<DB_DISTINCT_ENTRY*>(std::realloc(list->entries, sizeof(DB_DISTINCT_ENTRY) * size_t(grown)));
  if (!entries) return QO_OUT_OF_MEMORY;
  std::memset(entries + old, 0, sizeof(DB_DISTINCT_ENTRY) * DB_DISTINCT_GROWTH);
  // realloc may have moved the entries, so the new pointer is kept even if the text block fails
  // next; the capacity rises only after both succeed.
  list->entries = entries;
  if (kind == DB_DISTINCT_STRING || kind == DB_DISTINCT_WSTRING) {
    // One block for the 50 new entries' texts; the block chain starts with a link.
    size_t per = size_t(column_length > 0 ? column_length : 0) + 1;
    auto* block = static_cast<char*>(std::calloc(1, sizeof(void*) + sizeof(VYRWCHAR) * per * DB_DISTINCT_GROWTH));
    if (!block) return QO_OUT_OF_MEMORY;
    *reinterpret_cast<void**>(block) = list->string_blocks;
    list->string_blocks = block;
    auto* texts = reinterpret_cast<VYRWCHAR*>(block + sizeof(void*));
    // With a column length of 10 an entry gets 11 characters, so the third new entry's text starts
    // at character 22 after the link.
    for (int32_t i = 0; i < DB_DISTINCT_GROWTH; ++i) entries[old + i].value.s = texts + per * size_t(i);
  }
  *capacity = grown;
  return 0;
}

int db_distinct_add_datetime(const DB_DATE_VALUE* date, int32_t limit, DB_DATE_VALUE* last, int32_t* capacity,
                             DB_DISTINCT_LIST* list) {
  if (!date || !last || !capacity || !list) return QO_INVALID_POINTER;
  // `last` means nothing until an entry exists, hence the count is tested first.
  if (list->count > 0 && same_date(*date, *last)) {
    ++list->entries[list->count - 1].count;
    return 0;
  }
  if (int rc = open_entry(limit, list->kind, 8, capacity, list)) return rc;
  *last = *date;
  DB_DISTINCT_ENTRY& e = list->entries[list->count - 1];
  e.value.date = *date;
  e.count = 1;
  return 0;
}

int db_distinct_add_wstring(const VYRWCHAR* text, int32_t column_length, int32_t limit, VYRWCHAR* last,
                            int32_t* capacity, DB_DISTINCT_LIST* list) {
  if (!text || !last || !capacity || !list || column_length < 0) return QO_INVALID_POINTER;
  // Text is cut at the column length: with length 4, "abcdef" and "abcdxy" both count as "abcd".
  // `last` needs room for length + 1 characters.
  size_t n = wlen_n(text, size_t(column_length));
  if (list->count > 0 && wlen_n(last, size_t(column_length)) == n &&
      std::memcmp(last, text, n * sizeof(VYRWCHAR)) == 0) {
    ++list->entries[list->count - 1].count;
    return 0;
  }
  if (int rc = open_entry(limit, list->kind, column_length, capacity, list)) return rc;
  std::memcpy(last, text, n * sizeof(VYRWCHAR));
  last[n] = 0;
  DB_DISTINCT_ENTRY& e = list->entries[list->count - 1];
  std::memcpy(e.value.s, text, n * sizeof(VYRWCHAR));
  e.value.s[n] = 0;
  e.count = 1;
  return 0;
}

void db_distinct_list_free(DB_DISTINCT_LIST* list) {
  if (!list) return;
  void* b = list->string_blocks;
  while (b) {
    // The link lies inside the block, so it is read before the block is freed.
    void* next = *static_cast<void**>(b);
    std::free(b);
    b = next;
  }
  std::free(list->entries);
  *list = DB_DISTINCT_LIST();
}

int32_t db_attr_kind_of_type(int64_t oid) {
  switch (oid) {
    case 16:
    case 20:
    case 21:
    case 23:
    case 26: return DB_DISTINCT_INT;
    case 18:
    case 19:
    case 1042:
    case 1043: return DB_DISTINCT_STRING;
    case 700:
    case 701:
    case 1700: return DB_DISTINCT_DOUBLE;
    case 1082:
    case 1083:
    case 1114:
    case 1184:
    case 1186:
    case 1266: return DB_DISTINCT_DATE;
    default: return QO_NO_DISTINCT_VALUES;
  }
}

int db_attr_column_kind(DB_INSTANCE*, DBCursor* cur, int32_t* kind, int32_t* client_type, int32_t* size) {
  if (!cur || !kind || !client_type || !size) return QO_INVALID_POINTER;
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t* sizes = nullptr;
  int64_t* oids = nullptr;
  int rc = cur->getColumnDefs(&n, &defs, &sizes, &oids);
  if (rc == 0 && n < 1) rc = QO_NO_DISTINCT_VALUES;
  if (rc == 0) {
    *size = defs[0].size;
    *client_type = defs[0].type;
    int32_t k = db_attr_kind_of_type(oids[0]);
    // A negative kind is an error code: it becomes the result and *kind is not written, though
    // size and client type already are.
    if (k < 0) rc = k;
    else *kind = k;
  }
  std::free(defs), std::free(sizes), std::free(oids);
  return rc;
}

}  // namespace vyr::pg
