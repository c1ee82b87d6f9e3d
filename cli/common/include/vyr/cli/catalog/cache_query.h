// The reads of the XML-column cache on a CLI build's primary connection: a text with its
// names bound as texts, every value read back as text, the first row current once it has
// run. The root's temp_query_open, _fetch and _close hand these out.
#pragma once

#include <string>

#include "vyr/cli/statement/primary_calls.h"

namespace vyr::cli {

int db_cache_query_open(const PrimaryCalls& calls, DB_INSTANCE* inst, const VYRWCHAR* sql,
                        const std::u16string* binds, int bind_count, void** query);
int db_cache_query_fetch(const PrimaryCalls& calls, void* query, std::u16string* values, bool* nulls, int count);
void db_cache_query_close(void* query);

}  // namespace vyr::cli
