/*
 * Releases the coordinate references held by a vector of records, or passes the records to the
 * caller as one malloc block. After either call the vector is empty, so each reference has a
 * single owner.
 */
#include "vyr/common/sref_records.h"

#include <cstdlib>
#include <cstring>

#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"

namespace vyr::common {

void db_sref_records_free(std::vector<DB_SREFINFO>* records) {
  for (DB_SREFINFO& r : *records) {
    db_coordref_free_with_text(r.coordref);
    r.coordref = nullptr;
  }
  records->clear();
}

int db_sref_records_hand_over(std::vector<DB_SREFINFO>* records, DB_SREFINFO** list, int32_t* count) {
  *list = nullptr;
  *count = 0;
  if (records->empty()) return 0;
  *list = static_cast<DB_SREFINFO*>(std::malloc(records->size() * sizeof(DB_SREFINFO)));
  if (!*list) {
    db_sref_records_free(records);
    return QO_OUT_OF_MEMORY;
  }
  // The bytes are copied with their coordref pointers. Clearing the vector without freeing them
  // leaves the block as their owner.
  std::memcpy(*list, records->data(), records->size() * sizeof(DB_SREFINFO));
  *count = int32_t(records->size());
  records->clear();
  return 0;
}

}  // namespace vyr::common
