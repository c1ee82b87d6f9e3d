// The side-table probe of an instance upgrade (see pg_side_tables.h).
#include "tables/pg_side_tables.h"

#include <cstdint>

#include "catalog/pg_systab_util.h"

namespace vyr::pg {

namespace {

// The state query counts how many of these names a table has and compares that with 4, so a
// changed list needs the count there changed too, and the loop in db_side_table_drop_policies with
// it.
const char kPolicyNames[] = "('vyr_read', 'vyr_insert', 'vyr_update', 'vyr_delete')";

}  // namespace

// One integer carries both answers: the tens digit marks a view and the units digit is the state.
// A stale view comes back as 12, so *view is true and 12 % 10 picks states[2]; no matching row
// gives 0, absent.
int db_side_table_state(DB_INSTANCE* inst, const std::string& schema, const std::string& name, SideTableState* state,
                        bool* view) {
  // 0 absent, 1 current, 2 stale, 3 not alterable; 10 more for a view.
  const std::string sql =
      "SELECT coalesce((SELECT CASE WHEN c.relkind = 'v' THEN 10 ELSE 0 END + CASE WHEN (c.relkind = 'v' AND "
      "pg_relation_is_updatable(c.oid, false) = 0) OR (c.relkind <> 'v' AND c.relrowsecurity AND (SELECT count(*) "
      "FROM pg_policy p WHERE p.polrelid = c.oid AND p.polname IN " + std::string(kPolicyNames) + ") = 4) THEN 1 "
      "WHEN pg_has_role(c.relowner, 'USAGE') THEN 2 ELSE 3 END FROM pg_class c JOIN pg_namespace n ON n.oid = "
      "c.relnamespace WHERE n.nspname = " + db_sql_literal(schema) + " AND c.relname = " + db_sql_literal(name) +
      " AND c.relkind IN ('r', 'p', 'v')), 0)";
  int64_t found = 0;
  // A failed query returns here with *state and *view unwritten.
  if (int rc = db_sql_int64(inst, sql, &found)) return rc;
  *view = found >= 10;
  // The order must follow the digits the query returns.
  static const SideTableState states[] = {SideTableState::absent, SideTableState::current, SideTableState::stale,
                                          SideTableState::not_alterable};
  *state = states[found % 10 <= 3 ? found % 10 : 0];
  return 0;
}

int db_side_table_drop_policies(DB_INSTANCE* inst, const std::string& qualified) {
  // IF EXISTS lets a partial set pass; the first failure ends the loop with the later policies
  // still in place.
  for (const char* name : {"vyr_read", "vyr_insert", "vyr_update", "vyr_delete"})
    if (int rc = db_sql_run(inst, std::string("DROP POLICY IF EXISTS ") + name + " ON " + qualified, 1, 0)) return rc;
  return 0;
}

}  // namespace vyr::pg
