// Client side of the shared lock tables: every lock call of the store
// (pg_shared_tables_store.h) runs one installed lock function on the bookkeeping
// connection and ends its transaction before returning. Conflicts (-49) and missing
// locks (-48) are decided by the functions.
#pragma once

#include <cstdint>
#include <string>

#include "connection/pg_instance.h"

namespace vyr::pg {

// Runs one call answering an integer on the bookkeeping connection and returns the
// answer (or the failure). Success commits; a non-zero answer or failure commits too
// with commit_always, else rolls back so that a refused change leaves nothing behind.
int db_call_secondary_int(DB_INSTANCE* inst, const std::string& sql, bool commit_always);

}  // namespace vyr::pg
