// The DBMS's explain snapshot switched on or off for the session.
#pragma once

struct DB_INSTANCE;

namespace vyr::db2 {

// "SET CURRENT EXPLAIN SNAPSHOT YES" or "... NO" on the primary connection: 0, or -51
// with the diagnostics as the instance's extended error.
int db_analyze_sql(DB_INSTANCE* inst, bool on);

}  // namespace vyr::db2
