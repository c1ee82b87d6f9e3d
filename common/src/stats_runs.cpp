#include "vyr/common/stats_runs.h"

#include <cstdlib>
#include <cstring>

#include "vyr/errors.h"

namespace vyr::common {
namespace {

bool text_kind(int32_t kind) { return kind == kStatsKindText || kind == kStatsKindWideText; }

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

void db_stats_release_distinct(DB_DISTINCT_VALUES* values) {
  if (!values) return;
  if (values->kind == DB_DISTINCT_STRING)
    for (int32_t i = 0; i < values->count; ++i) std::free(values->entries[i].value.text);
  std::free(values->entries);
  values->entries = nullptr;
  values->count = 0;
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
