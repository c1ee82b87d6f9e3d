/*
 * Tells whether a multiversioned table has rows in its adds or deletes table, with names and
 * counts supplied by the policy. The first table found with rows settles the answer, so deletes is
 * not counted when adds has some.
 */
#include "vyr/cli/registry/delta_rows_present.h"

#include <new>

#include "vyr/common/state.h"
#include "vyr/errors.h"

namespace vyr::cli {

int db_registered_table_has_delta_rows(const DeltaRowsPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg,
                                       int32_t* has_rows) {
  if (!inst || !reg || !has_rows) return QO_INVALID_POINTER;
  *has_rows = 0;
  vyr_xerr_clear(&common_state(inst)->xerr);
  // Without this flag the answer is 0, and the policy is not called.
  if (!(reg->object_flags & DB_REG_MULTIVERSION)) return 0;
  try {
    std::u16string adds, deletes;
    if (int rc = p.tables(inst, *reg, &adds, &deletes)) return rc;
    for (const std::u16string* table : {&adds, &deletes}) {
      int64_t rows = 0;
      const int rc = p.count(inst, *table, &rows);
      // A delta table that is missing holds no rows.
      if (rc == QO_TABLE_NOEXIST) continue;
      if (rc != 0) return rc;
      if (rows > 0) {
        *has_rows = 1;
        return 0;
      }
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli
