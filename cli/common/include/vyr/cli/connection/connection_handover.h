// A pooled connection handed back by its client and taken over by the next: what the
// connection kept for its client goes and its work is committed; the next client finds
// the connection's statements ready and, where the build keeps one, a describe cache of
// its own. What differs per build is handed in as ConnectionHandOver.
#pragma once

#include "vyr/backend_api.h"

namespace vyr::cli {

struct ConnectionHandOver {
  // What the connection kept for its client (session statistics written, kept statements
  // freed); null for nothing.
  void (*release_kept)(DB_INSTANCE* inst);
  // The primary connection's work committed: 0 or the failure.
  int (*commit)(DB_INSTANCE* inst);
  // The connection's kept statements made ready again (null: they are made on first use).
  int (*renew_kept)(DB_INSTANCE* inst);
  // The user the connection describes for; null when the build keeps no describe cache.
  const VYRWCHAR* (*describe_user)(DB_INSTANCE* inst);
};

// DB_connection_release: -2 without an instance; the commit's failure.
int db_connection_hand_back(DB_INSTANCE* inst, const ConnectionHandOver& build);
// DB_connection_acquire: -2 without an instance; the failure of making the statements or
// the describe cache ready (-12).
int db_connection_take_over(DB_INSTANCE* inst, const ConnectionHandOver& build);

}  // namespace vyr::cli
