// Listed rows of a CLI back-end's multiversioned table moved between states with the
// versioned reads' values bound, never written in: copied from another state into the
// edit state (copy_state_rows), or the edit state's own edits of them taken back
// (restore_rows). The row ids travel as temporary log files whose data tables the
// statements join; every log file made here is deleted on every path. What differs per
// DBMS (names, the versioned read, the bound executor, the log files' data tables, the
// raster and document bookkeeping) is the caller's policy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/logfile_record.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// The tables as the statements write them: the business table (also the versioned
// read's table), the adds and deletes tables, the row-id column and the bare table name
// (the versioned read's alias).
struct BoundMoveNames {
  std::u16string business, adds, deletes, rowid, table;
};

// The rasters of the adds rows that go, logged before they go; those no row holds any
// more deleted after. Dropped with what it logged when it goes.
class MovedRowRasters {
 public:
  virtual ~MovedRowRasters() = default;
  // The adds rows of the state whose row ids the log lists.
  virtual int collect(const DB_LOGFILE_INFO& rows, int64_t state) = 0;
  virtual int remove_orphans() = 0;
};

// The XML documents of the adds rows that go, logged before they go; those no row refers
// to any more deleted after, and the logs deleted by finish().
class MovedRowDocuments {
 public:
  virtual ~MovedRowDocuments() = default;
  virtual int collect(const DB_LOGFILE_INFO& rows, int64_t state) = 0;
  virtual int delete_orphans() = 0;
  virtual void finish() = 0;
};

struct BoundRowMovePolicy {
  // The registration's names: -66 for a row-id column the statements cannot write.
  int (*names)(DB_INSTANCE* inst, const DB_REGINFO& registration, BoundMoveNames* out);
  // The derived table of the select's first entry over the business table.
  int (*versioned_rows)(DB_INSTANCE* inst, DB_STATE_SELECT& select, const std::u16string& business,
                        std::u16string* out);
  // A text run on the primary connection with, in order, the values the select's
  // generated texts left as markers, `value` (BIGINT) and `data_id` (INTEGER) when given.
  int (*bound)(DB_INSTANCE* inst, const std::u16string& sql, const int64_t* value, const DB_STATE_SELECT* select,
               const int32_t* data_id, int commit_kind, const std::u16string& context);
  // The BIGINT first column of every row a query gives, its markers bound as above.
  int (*read_ids)(DB_INSTANCE* inst, const std::u16string& sql, const DB_STATE_SELECT* select,
                  std::vector<int64_t>* ids);
  // The adds table's columns in their order as statements write them.
  int (*column_names)(DB_INSTANCE* inst, const std::u16string& table, const DB_REGINFO& registration,
                      std::vector<std::u16string>* out);
  // A log file's data table, and whether its rows are told apart by their data id.
  std::u16string (*log_data_table)(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log);
  bool (*log_keyed)(const DB_LOGFILE_INFO& log);
  // The primary connection's unit of work.
  int (*commit)(DB_INSTANCE* inst);
  void (*rollback)(DB_INSTANCE* inst);
  // The bound executor's commit kind that leaves the unit of work open.
  int32_t keep_open;
  // The flags of a working log file.
  int32_t working_log_flags;
  // The raster and document bookkeeping of a registration (null: the table keeps none).
  std::unique_ptr<MovedRowRasters> (*rasters)(DB_INSTANCE* inst, const DB_REGINFO& registration,
                                              const BoundMoveNames& names);
  std::unique_ptr<MovedRowDocuments> (*documents)(DB_INSTANCE* inst, const DB_REGINFO& registration,
                                                  const BoundMoveNames& names);
};

// A working log file of row ids: made, filled and closed; deleted when this goes (after
// a failure with the first failure's extended error kept; after success a log file that
// cannot be deleted is told, not failed).
class BoundWorkingLog {
 public:
  BoundWorkingLog(const BoundRowMovePolicy& policy, DB_INSTANCE* inst) : p_(policy), inst_(inst) {}
  ~BoundWorkingLog() { drop(); }
  BoundWorkingLog(const BoundWorkingLog&) = delete;
  BoundWorkingLog& operator=(const BoundWorkingLog&) = delete;
  // Named, described by the registration and opened for writing.
  int open(const DB_REGINFO& registration, const std::u16string& table);
  int add(const int64_t* ids, int32_t count);
  int close();
  // The ids' log file whole: open, add, close.
  int make(const DB_REGINFO& registration, const std::u16string& table, const int64_t* ids, int32_t count);
  void drop();
  // Whether its rows are told apart by their data id, and its data table.
  bool keyed() const;
  std::u16string data_table() const;
  DB_LOGFILE_INFO info{};

 private:
  const BoundRowMovePolicy& p_;
  DB_INSTANCE* inst_;
  int32_t descriptor_ = 0;
  bool made_ = false;
};

// The listed rows as the source state sees them become the target's: the target's own
// edits of them go, the versions it sees get deletes rows, the source's versions come in
// as its adds rows. One unit, committed at the end; a failure rolls it back.
int db_bound_copy_state_rows(const BoundRowMovePolicy& policy, DB_INSTANCE* inst, const DB_REGINFO* registration,
                             int64_t source, int64_t source_lineage_name, int64_t target, int64_t target_lineage_name,
                             const int64_t* row_ids, int64_t count);

// What the state itself wrote for the listed rows goes: its adds rows and the deletes
// rows it made. Left to the caller's unit of work, which a failure rolls back.
int db_bound_restore_rows(const BoundRowMovePolicy& policy, DB_INSTANCE* inst, const DB_REGINFO* registration,
                          int64_t state, const int64_t* row_ids, int32_t count);

// Executes a prepared, bound query and keeps the BIGINT first column of every row (NULLs
// skipped): 0, or the cursor's failure code.
int db_bound_fetch_ids(vyr::odbc::CliCursor& cursor, std::vector<int64_t>* ids);

// A state's lineage as the versioned read takes it with markers (lineage name, state id):
// its text, or empty with *rc the failure.
std::u16string db_bound_lineage_text(DB_INSTANCE* inst, int64_t state, int64_t lineage_name, int* rc);

}  // namespace vyr::cli
