// The back-end's own way to its store: the root's, which the instance registers
// (instance/ora_services.cpp).
#include "shared_state/ora_sm_store.h"

#include "vyr/common/backend.h"

namespace vyr::ora {

OraSharedStateStore& db_shared_state_store() {
  return static_cast<OraSharedStateStore&>(vyr::common::backend().shared_state_store());
}

}  // namespace vyr::ora
