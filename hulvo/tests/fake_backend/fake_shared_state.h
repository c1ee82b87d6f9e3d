// A connection's shared-state handle on the fake DBMS for tests that run the server's
// code without a server start: the common library's manager over the fake's store,
// opened in-process (such a handle needs no listener's lock file).
#pragma once

#include <cstdlib>

#include <vyr/backend_api.h>
#include <vyr/sm_locks.h>

#include "fake_records.h"

inline int fake_sm_open(SM_HANDLE** out) {
  static DB_INSTANCE* const instance = static_cast<DB_INSTANCE*>(std::calloc(1, sizeof(DB_INSTANCE)));
  return SM_server_open(instance, "", "", 1, 0, 0, "", out, nullptr);
}
