// The back-end's own way to its store: the root's, which the instance registers
// (instance/mss_services.cpp).
#include "shared_state/mss_sm_store.h"

#include "vyr/common/backend.h"

namespace vyr::sqlserver {

SqlServerSharedStateStore& db_shared_state_store() {
  return static_cast<SqlServerSharedStateStore&>(vyr::common::backend().shared_state_store());
}

}  // namespace vyr::sqlserver
