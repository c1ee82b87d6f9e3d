// The back-end's own way to its store: the root's.
#include "shared_state/db2_store.h"

#include "vyr/common/backend.h"

namespace vyr::db2 {

Db2SharedStateStore& db_shared_state_store() {
  return static_cast<Db2SharedStateStore&>(vyr::common::backend().shared_state_store());
}

}  // namespace vyr::db2
