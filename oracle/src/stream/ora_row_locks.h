// Row locks of a registered table: rows of the owner's lock table L<n> (ROW_ID unique,
// USER_NAME the holder), worked through a stream. They outlive transactions; the
// caller's transaction decides when they are seen. Every user name is bound, every
// caller's condition is checked as one fragment and parenthesised.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/reginfo.h"

struct DB_STREAM;

namespace vyr::ora {

constexpr int32_t kRowLockBatch = 150;
constexpr int32_t kRowLockMaxBatch = 250;

// Flags of a stream.
enum : uint32_t {
  kLockFetched = 0x001,
  kLockInserted = 0x002,
  kLockUpdated = 0x004,
  kUnlockFetched = 0x008,
  kUnlockUpdated = 0x010,
  kFilterOwn = 0x020,
  kFilterOthers = 0x040,
  kFilterUnlocked = 0x080,
  kReportFlag = 0x100,
};

struct OraRowLockState {
  int32_t set_up = 0;
  DB_REGINFO registration{};
  std::u16string table, lock_table, rowid_column, user;
  int32_t versioned = 0;
  // A multiversioned table: its adds and deletes tables, and the state the stream works
  // in with its lineage (the ancestors, then the state) as an id list.
  std::u16string adds_table, deletes_table, lineage;
  int32_t enabled = 0;
  int32_t buffered = 0;
  int64_t state_id = -1;
  uint32_t flags = 0;
  int32_t ready = 0;  // the lock statements may run (set up on an enabled registration)
  int32_t lock_mode = 0;
  int32_t unlock_mode = 0;
  int32_t defer = 0;
  int32_t batch = kRowLockBatch;
  std::vector<int64_t> pending;
  // The condition of the update or delete the stream has prepared (the rows it is about
  // to change), empty for every row; the edit code keeps it here.
  std::u16string edit_where;
};

// The stream's state, made on first use; null without memory.
OraRowLockState* db_row_locks(DB_STREAM* stream);
// At the stream's close: pending ids written (a failure logged), then the state gone.
void db_row_locks_close(DB_STREAM* stream);
// The flag rules of DB_stream_set_rowlocking on a value: the merged flags, or -66/-241.
int db_row_lock_merge_flags(uint32_t current, uint32_t requested, uint32_t* merged, int32_t* report);
// The condition of the stream's prepared update or delete, which the conflict test by
// query reads: a client's text, refused (-66) when it would leave its parentheses.
int db_row_lock_set_edit_where(DB_STREAM* stream, const VYRWCHAR* where);
// The row-id query of a multiversioned table in the stream's lineage: the base table's
// rows no state of the lineage deleted and the rows a state of it added and kept; with
// exclude_own only rows the user does not hold yet, with order by row id.
std::u16string S_db_row_lock_mv_rowid_sql(const OraRowLockState& st, const std::u16string& extra,
                                          const std::u16string& condition, bool exclude_own, bool order);
// "L<n>" qualified with the owner (bare without one).
std::u16string db_make_row_lock_table_name(int32_t registration_id, const VYRWCHAR* owner);

}  // namespace vyr::ora
