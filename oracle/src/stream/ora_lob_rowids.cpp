/*
 * Allocates and releases the parallel buffers for returned row ids together with their LOB
 * locators. Allocation empties the set first, and a failure part way empties it again.
 */
#include "stream/ora_lob_rowids.h"

#include <new>

#include "statement/ora_lob.h"
#include "vyr/errors.h"

namespace vyr::ora {

OraLobRowidBuffers::~OraLobRowidBuffers() { db_lob_rowid_buffers_free(this); }

int32_t db_lob_rowid_buffers_alloc(DB_INSTANCE* inst, OraLobRowidBuffers* set, int32_t n) {
  if (!set) return QO_INVALID_POINTER;
  db_lob_rowid_buffers_free(set);
  if (n < 1) return QO_INVALID_PARAM_VALUE;
  try {
    set->rowids.assign(size_t(n) * kRowIdChars, 0);
    set->lengths.assign(size_t(n), 0);
    set->indicators.assign(size_t(n), 0);
  } catch (const std::bad_alloc&) {
    db_lob_rowid_buffers_free(set);
    return QO_OUT_OF_MEMORY;
  }
  if (int32_t rc = db_lob_locators_alloc(inst, n, &set->locators); rc != 0) {
    db_lob_rowid_buffers_free(set);
    return rc;
  }
  // Set last, because freeing passes this count along with the locators.
  set->rows = n;
  return 0;
}

void db_lob_rowid_buffers_free(OraLobRowidBuffers* set) {
  if (!set) return;
  if (set->locators) db_lob_locators_free(set->locators, set->rows);
  set->locators = nullptr;
  set->rows = set->returned = 0;
  // Swapping with an empty vector gives the memory back, which clear() need not do.
  std::vector<VYRWCHAR>().swap(set->rowids);
  std::vector<uint32_t>().swap(set->lengths);
  std::vector<int16_t>().swap(set->indicators);
}

}  // namespace vyr::ora
