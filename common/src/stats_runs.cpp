#include "vyr/common/stats_runs.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "vyr/common/cursor.h"
#include "vyr/errors.h"

namespace vyr::common {
namespace {

bool text_kind(int32_t kind) { return kind == kStatsKindText || kind == kStatsKindWideText; }

// Entries come kStatsRunGrowth at a time; a text entry owns its own copy.
int grow_distinct(DB_DISTINCT_VALUES* d) {
  if (d->count % kStatsRunGrowth != 0) return 0;
  void* more = std::realloc(d->entries, sizeof(DB_DISTINCT_ENTRY) * size_t(d->count + kStatsRunGrowth));
  if (!more) return QO_OUT_OF_MEMORY;
  d->entries = static_cast<DB_DISTINCT_ENTRY*>(more);
  std::memset(d->entries + d->count, 0, sizeof(DB_DISTINCT_ENTRY) * kStatsRunGrowth);
  return 0;
}

}  // namespace

int db_stats_grow_value_array(DB_DISTINCT_ENTRY** runs, int32_t* capacity, int32_t kind, int32_t length) {
  const int32_t grown = *capacity + kStatsRunGrowth;
  auto* next = static_cast<DB_DISTINCT_ENTRY*>(std::realloc(*runs, size_t(grown) * sizeof(DB_DISTINCT_ENTRY)));
  if (!next) return QO_OUT_OF_MEMORY;
  std::memset(next + *capacity, 0, size_t(kStatsRunGrowth) * sizeof(DB_DISTINCT_ENTRY));
  *runs = next;
  if (text_kind(kind)) {
    for (int32_t i = *capacity; i < grown; ++i) {
      next[i].value.text = static_cast<VYRWCHAR*>(std::calloc(size_t(length < 0 ? 0 : length) + 1, sizeof(VYRWCHAR)));
      if (!next[i].value.text) {
        for (int32_t j = *capacity; j < i; ++j) std::free(next[j].value.text);
        return QO_OUT_OF_MEMORY;
      }
    }
  }
  *capacity = grown;
  return 0;
}

void db_stats_free_value_array(DB_DISTINCT_ENTRY* runs, int32_t capacity, int32_t kind) {
  if (!runs) return;
  if (text_kind(kind))
    for (int32_t i = 0; i < capacity; ++i) std::free(runs[i].value.text);
  std::free(runs);
}

int db_stats_scan_distinct(Cursor& cursor, int rc, int32_t kind, int32_t width, int32_t max_distinct,
                           DB_DISTINCT_VALUES* d) {
  d->kind = kind;
  std::vector<VYRWCHAR> text(size_t(width > 0 ? width : 0) + 1);
  for (; rc == 0; rc = cursor.fetch()) {
    int null = 0;
    DB_DISTINCT_ENTRY e{};
    if (kind == DB_DISTINCT_INTEGER) {
      rc = cursor.getInt(1, &null, &e.value.integer);
    } else if (kind == DB_DISTINCT_DOUBLE) {
      rc = cursor.getDouble(1, &null, &e.value.number);
    } else if (kind == DB_DISTINCT_DATE) {
      CursorTime t{};
      rc = cursor.getDate(1, &null, &t);
      e.value.date.tm_year = t.tm_year, e.value.date.tm_mon = t.tm_mon, e.value.date.tm_mday = t.tm_mday;
      e.value.date.tm_hour = t.tm_hour, e.value.date.tm_min = t.tm_min, e.value.date.tm_sec = t.tm_sec;
    } else {
      text[0] = 0;
      rc = cursor.getWString(1, &null, text.data(), text.size());
    }
    if (rc != 0) return rc;
    if (null) continue;
    if (d->count > 0) {
      DB_DISTINCT_ENTRY& last = d->entries[d->count - 1];
      bool same = false;
      if (kind == DB_DISTINCT_INTEGER) same = last.value.integer == e.value.integer;
      else if (kind == DB_DISTINCT_DOUBLE) same = last.value.number == e.value.number;
      else if (kind == DB_DISTINCT_DATE) same = std::memcmp(&last.value.date, &e.value.date, sizeof e.value.date) == 0;
      else same = std::u16string_view(last.value.text) == std::u16string_view(text.data());
      if (same) {
        ++last.count;
        continue;
      }
    }
    if (max_distinct > 0 && d->count >= max_distinct) return QO_TOO_MANY_DISTINCT;
    if ((rc = grow_distinct(d)) != 0) return rc;
    if (kind == DB_DISTINCT_STRING) {
      const size_t len = std::u16string_view(text.data()).size();
      e.value.text = static_cast<VYRWCHAR*>(std::malloc((len + 1) * sizeof(VYRWCHAR)));
      if (!e.value.text) return QO_OUT_OF_MEMORY;
      std::memcpy(e.value.text, text.data(), (len + 1) * sizeof(VYRWCHAR));
    }
    e.count = 1;
    d->entries[d->count++] = e;
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

void db_stats_release_distinct(DB_DISTINCT_VALUES* values) {
  if (!values) return;
  if (values->kind == DB_DISTINCT_STRING)
    for (int32_t i = 0; i < values->count; ++i) std::free(values->entries[i].value.text);
  std::free(values->entries);
  values->entries = nullptr;
  values->count = 0;
}

int db_stats_read_distinct(DB_COLUMN_STATS* stats, const std::function<int(DB_DISTINCT_VALUES*)>& read) {
  auto* d = static_cast<DB_DISTINCT_VALUES*>(std::calloc(1, sizeof(DB_DISTINCT_VALUES)));
  if (!d) return QO_OUT_OF_MEMORY;
  const int rc = read(d);
  if (rc != 0 && rc != QO_TOO_MANY_DISTINCT) {
    db_stats_release_distinct(d);
    std::free(d);
    return rc;
  }
  stats->distinct = d;
  return rc;
}

void db_stats_release(DB_COLUMN_STATS* stats) {
  if (!stats || !stats->distinct) return;
  db_stats_release_distinct(stats->distinct);
  std::free(stats->distinct);
  stats->distinct = nullptr;
}

int db_stats_export_calculate(StatsCalculator calculate, DB_INSTANCE* instance, const VYRWCHAR* column, int32_t mask,
                              const DB_QUERYINFO* tables, const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log,
                              int32_t max_distinct, int32_t* column_size, DB_COLUMN_STATS* stats) {
  if (!instance || !stats) return QO_INVALID_POINTER;
  try {
    return calculate(instance, column, mask, tables, state, log, max_distinct, column_size, stats);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::common
