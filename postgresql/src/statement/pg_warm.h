// A new PostgreSQL back-end plans its first statements on cold catalogue caches: the
// first read of the layers or of a table's columns costs a millisecond or more of
// catalogue reads that the same statement later does not. While the session's login
// still works on the secondary, the primary is idle; statements sent to it then, with
// values that match nothing, leave its caches warm for the session's first query. A
// statement may also read what the session needs anyway: its rows go to `take`.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "connection/pg_instance.h"

namespace vyr::pg {

struct PgWarmStatement {
  PgWarmStatement(std::string text, int32_t n = 0, PgWarmTake t = nullptr, std::vector<std::string> v = {})
      : sql(std::move(text)), params(n), take(t), values(std::move(v)) {}
  std::string sql;      // UTF-8, $1..$n markers
  int32_t params = 0;   // each bound as an empty text, or as `values` says
  // Given the statement's rows (text format) when it succeeded; null drops them.
  PgWarmTake take = nullptr;
  std::vector<std::string> values;  // one per parameter when given
  int32_t format = 0;  // of the rows: 0 text, 1 binary (the form a cursor's own read takes)
};

// Sends `list` on the primary in one pipeline and returns without waiting for the
// answers. Inside the primary's open transaction the statements run under a savepoint,
// so a failing one leaves the transaction as it was. Nothing is sent (false) when the
// primary is not idle in a transaction or outside one, or is warming already.
bool db_primary_warm_send(DB_INSTANCE* inst, const std::vector<PgWarmStatement>& list);
// Reads the answers of the warming statements, handing the rows of each statement with a
// `take` to it and dropping the rest; any failure is undone back to their savepoint.
// Runs before every other statement on the primary (db_pipeline_settle).
void db_primary_warm_settle(DB_INSTANCE* inst);

}  // namespace vyr::pg
