#include "vyr/cli/tables/stats_values.h"

#include <cstdlib>

#include "vyr/common/stats_runs.h"
#include "vyr/errors.h"

namespace vyr::cli {
namespace {

bool same_text(const VYRWCHAR* a, const VYRWCHAR* b) {
  for (; *a && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

void copy_cut(VYRWCHAR* out, const VYRWCHAR* text, int32_t length) {
  int32_t i = 0;
  for (; i < length && text[i]; ++i) out[i] = text[i];
  out[i] = 0;
}

}  // namespace

int db_stats_kind_of_odbc_type(int32_t sql_type, int32_t* kind) {
  switch (sql_type) {
    case 4: case 5: *kind = vyr::common::kStatsKindInteger; return 0;
    case 6: case 7: *kind = vyr::common::kStatsKindDouble; return 0;
    case 12: *kind = vyr::common::kStatsKindText; return 0;
    case 91: case 93: *kind = vyr::common::kStatsKindDate; return 0;
    case -9: *kind = vyr::common::kStatsKindWideText; return 0;
    default: return QO_NO_DISTINCT_VALUES;
  }
}

int db_stats_column_kind(vyr::odbc::CliCursor& cursor, int (*kind_of)(int32_t sql_type, int32_t* kind), int32_t* kind,
                         int32_t* size) {
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t *sizes = nullptr, *types = nullptr;
  int rc = cursor.getColumnDefs(&count, &defs, &sizes, &types);
  if (rc == 0 && count < 1) rc = QO_NOTHING_TO_DESCRIBE;
  if (rc == 0) rc = kind_of(types[0], kind);
  if (rc == 0) *size = defs[0].size;
  std::free(defs);
  std::free(sizes);
  std::free(types);
  return rc;
}

int db_stats_run_wide_text(const VYRWCHAR* text, int32_t length, int32_t max_runs, VYRWCHAR* previous,
                           int32_t* capacity, DB_DISTINCT_VALUES* runs) {
  if (runs->count > 0 && same_text(text, previous)) {
    ++runs->entries[runs->count - 1].count;
    return 0;
  }
  if (max_runs > 0 && runs->count >= max_runs) return QO_TOO_MANY_DISTINCT;
  if (*capacity == 0 || runs->count + 1 >= *capacity)
    if (int rc = vyr::common::db_stats_grow_value_array(&runs->entries, capacity, vyr::common::kStatsKindWideText,
                                                        length))
      return rc;
  DB_DISTINCT_ENTRY& run = runs->entries[runs->count++];
  copy_cut(previous, text, length);
  copy_cut(run.value.text, text, length);
  run.count = 1;
  return 0;
}

}  // namespace vyr::cli
