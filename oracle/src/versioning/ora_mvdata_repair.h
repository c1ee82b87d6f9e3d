// Repairs of a multiversioned table's delta rows as one state of one lineage sees them:
// the shared routines (an id query fetched 100 rows at a time, the lineage queries of
// duplicated rows, of the copies of listed rows and of redundant deletes, one statement
// run with its failure reported), and the clean-up of one registered table: adds and
// deletes rows of states that are gone, delete entries recreated where a row would be
// seen twice, and delete entries that an earlier one makes redundant.
#pragma once

#include <cstdint>
#include <cstdio>

#include "connection/ora_instance.h"
#include "vyr/common/extended_error_report.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

// Reuse kinds of S_fetch_id_columns that run in the instance's repair statement.
constexpr int32_t kRepairReuseDuplicates = 1, kRepairReuseNotIn = 3, kRepairReuseRedundant = 4;

// The first `columns` (1..3) select-list columns of `sql` as 64-bit arrays (malloc'ed,
// the caller frees them; null when no row), ":bind_value1" and ":bind_value2" bound
// from value1 and value2 as `binds` asks (0..2). A reuse kind runs the instance's repair
// statement, prepared with `sql` only while it is not (the caller releases it with
// S_release_repair_statement). 0, -12, -51 with the DBMS error, or the prepare's code.
int S_fetch_id_columns(DB_INSTANCE* inst, const VYRWCHAR* sql, int32_t columns, int32_t binds, int64_t value1,
                       int64_t value2, int32_t reuse_kind, int64_t** out1, int64_t** out2, int64_t** out3,
                       int64_t* out_count);
void S_release_repair_statement(DB_INSTANCE* inst);
// The lineage query of `kind` for the table: 1 duplicated rows (NOT EXISTS), 3 the same
// with NOT IN, 2 the visible copies of the log file's ids, 4 redundant delete entries.
// *out_text is malloc'ed for the caller; another kind builds nothing and answers 0.
int S_build_lineage_query(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* business,
                          const VYRWCHAR* adds, const VYRWCHAR* deletes, int32_t kind, const DB_LOGFILE_INFO* log,
                          VYRWCHAR** out_text);
// One statement with the kind of db_execute_immediate: 0 with the rows it changed; a
// missing table -37 and a missing privilege -25 unlogged; else -51 with the message in
// the log and the report.
int S_execute_sql(DB_INSTANCE* inst, const VYRWCHAR* sql, int32_t exec_kind, const char* message, FILE* report,
                  int64_t* out_rows);
// The extended error's texts in the log and the report.
using vyr::common::db_print_extended_error;

// The states' duplicates: for each row id a state sees more than once, the delete entry
// of each older copy made at the next newer one (written once, in one array insert).
int S_repair_duplicate_rows(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* business,
                            const VYRWCHAR* adds, const VYRWCHAR* deletes, const int64_t* state_ids,
                            const int64_t* lineage_names, int32_t count, int64_t* recreated);
int S_delete_redundant_deletes(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* business,
                               const VYRWCHAR* adds, const VYRWCHAR* deletes, const int64_t* state_ids,
                               const int64_t* lineage_names, int32_t count, int64_t* removed);
int S_insert_deletes_entries(DB_INSTANCE* inst, const VYRWCHAR* deletes, const int64_t* row_ids,
                             const int64_t* older_states, const int64_t* newer_states, int64_t count);
int S_count_orphan_adds(DB_INSTANCE* inst, const VYRWCHAR* adds, int64_t* count);
int S_log_orphan_shapes(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* adds,
                        const VYRWCHAR* condition, DB_LOGFILE_INFO* log, int64_t* ids);
int S_log_orphan_rasters(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* business,
                         const VYRWCHAR* adds, const VYRWCHAR* condition, DB_LOGFILE_INFO* log, int64_t* ids);
int S_make_id_logfile(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* table,
                      const int64_t* row_ids, int64_t count, DB_LOGFILE_INFO* log);
// The whole clean-up of one table at the examined states (ascending, with their
// lineage names). Every output is set to 0 first; *stop asks the caller to end the
// repair (a shape log that could not be made).
int S_registered_table_clean_mvdata(DB_INSTANCE* inst, const DB_REGINFO* registration, const int64_t* state_ids,
                                    const int64_t* lineage_names, int32_t count, FILE* report, int32_t* stop,
                                    int64_t* adds_removed, int64_t* deletes_removed, int64_t* deletes_recreated,
                                    int64_t* redundant_removed);

}  // namespace vyr::ora
