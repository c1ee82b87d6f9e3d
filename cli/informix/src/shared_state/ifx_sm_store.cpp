// The back-end's own way to its store: the root's.
#include "shared_state/ifx_sm_store.h"

#include "vyr/common/backend.h"

namespace vyr::informix {

InformixSharedStateStore& db_shared_state_store() {
  return static_cast<InformixSharedStateStore&>(vyr::common::backend().shared_state_store());
}

}  // namespace vyr::informix
