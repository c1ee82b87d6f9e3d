// The root's shared-state store, through which the back-end and the manager call it.
#pragma once

#include "shared_state/mss_sm_store.h"

namespace msstest {

inline vyr::sqlserver::SqlServerSharedStateStore& store() { return vyr::sqlserver::db_shared_state_store(); }

}  // namespace msstest
