// A query's tables as the describe cache keys them: each by the registration the server
// finds for it, a join's keyset table by -1.
#pragma once

#include <cstdint>

#include "vyr/common/desc_cache.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/reginfo.h"

namespace vyr::common {

// The key of one table: the registration id the server's look-up finds under `name`
// (the cache's stamp of it renewed), or -1 when the look-up knows no such registration,
// the query is a join and the table is the connection's keyset table, which is never
// registered (`keyset_name` as the cache knows such tables, or own_keyset() true). False
// when the query is not to be cached.
template <class OwnKeyset>
bool db_desc_query_table_id(DESC_CACHE* cache, const DB_INSTANCE_HOOKS& hooks, const VYRWCHAR* name, bool join,
                            const VYRWCHAR* keyset_name, OwnKeyset own_keyset, int32_t* id) {
  DB_REGINFO reg{};
  const int32_t rc = hooks.registration_by_name_hook(hooks.server_context, name, &reg);
  if (rc == 0 && reg.registration_id > 0 && reg.registration_id <= INT32_MAX) {
    *id = int32_t(reg.registration_id);
    db_desc_cache_restamp(cache, reg.registration_id, reg.stamp);
    return true;
  }
  int32_t keyset = 0;
  if (rc == QO_TABLE_NOREGISTERED && join &&
      (own_keyset() || db_desc_cache_is_keyset_table(cache, keyset_name, &keyset) == 0)) {
    *id = -1;
    return true;
  }
  return false;
}

}  // namespace vyr::common
