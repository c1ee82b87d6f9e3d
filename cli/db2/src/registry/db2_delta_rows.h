// What the operations on a multiversioned table's delta rows share: the names of the
// business, adds and deletes tables as the statements write them, a state id as the
// texts write it, the mapping of a failed statement, and a statement run with the
// values a versioned read left as markers.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "vyr/backend/stream_query.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

struct DB_INSTANCE;

namespace vyr::db2 {

inline constexpr char16_t kStateIdColumn[] = u"VYR_STATE_ID";
inline constexpr char16_t kDeletesRowIdColumn[] = u"VYR_DELETES_ROW_ID";
inline constexpr char16_t kDeletedAtColumn[] = u"DELETED_AT";

// The business table as "owner.table", the adds and deletes tables by the registration's
// database and owner, the row-id column and the bare table name.
struct Db2DeltaNames {
  std::u16string business, adds, deletes, rowid, table, owner, database;
};
Db2DeltaNames db_delta_names(DB_INSTANCE* inst, const DB_REGINFO& reg);

// A list of states as the server hands it over, written again from its numbers so that
// nothing else reaches a statement: a comma list of ids ("1,5,9"), or one of the lineage
// texts of this build ("SELECT  l.lineage_id FROM VYR.state_lineages l WHERE
// l.lineage_name = <n> AND l.lineage_id <= <h>", with " AND l.lineage_id > <c>" or
// ">= <s>" after it; line feeds after its groups allowed). -42 for anything else;
// *select tells the lineage text.
int db_delta_state_list(const VYRWCHAR* text, std::u16string* out, bool* select);

// The table's columns in its order as DB2 takes them: 0, -66 for a name it cannot take,
// -37 for none, or the describe's code.
int db_delta_column_names(DB_INSTANCE* inst, const std::u16string& table, const DB_REGINFO& reg,
                          std::vector<std::u16string>* out);

// The body run with a shortage of memory answered as -12.
template <typename F>
int db_delta_guarded(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// A state id as the texts write it ("%lld").
std::u16string db_state_text(int64_t state);

// A failed delta statement's code: 0 and 100 are success, -37 and -25 stay, anything
// else is -51 (the statement's diagnostics stay the extended error).
int db_delta_result(int rc);

// The text prepared on the primary connection and executed with, in order, the values
// the versioned read's generated statements left as markers (by the parameter groups of
// each table entry), the BIGINT `value` when given and the INTEGER log-file data id when
// given. Commit kinds 1 and 3 commit after success (a failed commit is -51). 0 (also when
// no row was touched), -37 for SQLSTATE 42S02, -25 for 42502, else -51; a failure's
// diagnostics become the extended error and the text is logged with `context`.
int S_execute_bound_stmt(DB_INSTANCE* inst, const std::u16string& sql, const int64_t* value,
                         const DB_STATE_SELECT* select, const int32_t* logfile_data_id, int commit_kind,
                         const std::u16string& context);

// The BIGINT first column of every row a query gives, its markers bound as
// S_execute_bound_stmt binds a versioned read's: 0, or -51 with the diagnostics as the
// extended error.
int db_delta_read_ids(DB_INSTANCE* inst, const std::u16string& sql, const DB_STATE_SELECT* select,
                      std::vector<int64_t>* ids);

}  // namespace vyr::db2
