// What the bulk operations on a multiversioned table share: one generated statement run
// with Oracle's failures mapped, the LONG RAW test of a column, and the temporary log
// file of the shape ids of the rows some states wrote, which finds the shapes no row
// references once those rows are gone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "connection/ora_instance.h"
#include "statement/ora_vya.h"
#include "tables/ora_table_support.h"
#include "vyr/column_def.h"
#include "vyr/backend/version_sql.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

// `sql` executed once with the kind of db_execute_immediate (1 commits on success, 2
// does not): 0; -37 for ORA-942, -25 for ORA-1031, else -51 with `what` in the log.
int S_execute_dmlsql(DB_INSTANCE* inst, const VYRWCHAR* sql, int32_t kind, const VYRWCHAR* what);
// A new log file of the layer's shape ids over `table` (the adds table), open for
// writing: flags 8 with 2 for a layer whose geometry the table holds, else with 4.
int db_open_shape_id_log(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* table,
                         DB_LOGFILE_INFO* info, int32_t* descriptor);
// The log's column of its table's rows written in the states: those of the bound
// subquery (its markers ":low_id3", ":high_id3" and ":lineage_name3" with `range`,
// ":state_id3" and ":lineage_name3" without), else of `state_list` (ids separated by
// commas), bound as the admin schema's number collection. -44 without log files, -45
// for a descriptor that names no open log file, -66 for a list that is no list of ids.
int db_log_states_shape_ids(DB_INSTANCE* inst, DB_LOGFILE_INFO info, int32_t descriptor, const VYRWCHAR* table,
                            const VYRWCHAR* state_list, const DB_LINEAGE_SUBQUERY* subquery, int32_t range);
// A table's columns as a copy of it (adds and history tables) repeats them, as the
// client and as Oracle describe them: the row-id column made NOT NULL, a 38-digit
// NUMBER kept at 38. -51 for a failed describe.
int db_table_copy_columns(DB_INSTANCE* inst, const std::u16string& table, const std::u16string& rowid,
                          std::vector<DB_COLUMN_DEF>* columns, std::vector<DB_VYA_COLUMN>* described);

}  // namespace vyr::ora

namespace vyr::ora {

// The tables a bulk operation on a registration works on: the business table, its adds
// and deletes tables (each owner-qualified) and the row-id column; -322 for a name that
// cannot reach SQL as it stands.
struct OraDeltaNames {
  std::u16string business, adds, deletes, rowid;
};
int db_delta_names_of(const DB_REGINFO* registration, OraDeltaNames* names);
// A failed statement's Oracle code as the product's: 942 -37, 1031 -25, else -51.
int db_table_op_code(int32_t oracle_code);
// Deletes a temporary log file with the extended error kept as it was, so that the
// error of the operation that made it is the one reported. 0 or the deletion's code.
int db_log_delete_keeping_error(DB_INSTANCE* inst, const VYRWCHAR* name);
// The ids of a comma list ("1,5,9"); false for anything else, an empty list included.
bool db_table_op_parse_ids(const VYRWCHAR* text, std::vector<int64_t>* ids);

}  // namespace vyr::ora
