// The fake back-end's instance and stream records, one layout for every suite: the
// server's tests reach them through the exports, the common library's tests build them
// directly around a scripted set of services (fake_services.h). The fake's root
// (fake_core.cpp) finds the common state in them.
#pragma once

#include <vyr/backend_api.h>
#include <vyr/common/state.h>

struct DB_INSTANCE {
  CommonInstanceState common;  // extended error and caches, as every back-end keeps them
  DB_INSTANCE_HOOKS hooks;
  VYRWCHAR user[64];
  int32_t opened;  // counted in "open_instances" until closed
};
struct DB_STREAM {
  CommonStreamState common;
};
