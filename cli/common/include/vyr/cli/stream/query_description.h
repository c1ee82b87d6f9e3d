// A layer query's entry in the connection's describe cache on a CLI back-end: the
// registrations of the query's tables looked up through the server, the entry found or
// made, and its described names given the letter case the client wrote them in.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/cli/stream/query_info.h"

namespace vyr::cli {

struct QueryDescriptionPolicy {
  // The table a query's lone table names, its alias cut.
  std::u16string (*table_without_alias)(const std::u16string& written);
  // A keyset table of the connection (never registered).
  bool (*keyset_table)(DB_INSTANCE* instance, const std::u16string& table);
  // Whether the connection counts its describes, and the count of one (a cache hit or not).
  bool (*traced)(DB_INSTANCE* instance);
  void (*described)(DB_INSTANCE* instance, bool hit);
};

// Finds or makes the stream's entry for its query: 0 with the entry set; -1 when a table
// is not registered (the unregistered keyset table of a join excepted), which leaves the
// query to the DBMS's describe at prepare; or the cache's error, the instance's extended
// error copied into the stream's.
int db_query_description_lookup(const QueryDescriptionPolicy& policy, DB_STREAM* stream, const QueryInfo& query,
                                int32_t options);

}  // namespace vyr::cli
