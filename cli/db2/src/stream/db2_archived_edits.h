// Updates and inserts of a table archived in place: the archive code, a layer above the
// streams, registers how the versions an update changes are closed and copied and how a
// failed update is undone, and the moment an insert's versions start. Such edits are
// refused while nothing is registered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "vyr/reginfo.h"

struct DB_STREAM;

namespace vyr::db2 {

struct Db2InsertState;

// What one update closed and copied: only the last update's, for its undo.
struct Db2ArchivedChanges {
  std::vector<int64_t> closed;  // archive OIDs of the versions closed
  std::vector<int64_t> copied;  // row ids whose open copies were made
};

struct Db2ArchivedEditHooks {
  // An update's set-up: 0, or why the table's rows cannot be versioned (-186 no row id).
  int (*init_edit)(DB_STREAM* stream, const DB_REGINFO& reg, bool by_id);
  // Before the UPDATE (`condition` "" for every row, else the caller's; with `row_id` for
  // one row, its row-id column): the open versions older than the archive time closed and copied open.
  // A failure undoes what it did and is the answer.
  int (*close_and_copy)(DB_STREAM* stream, const DB_REGINFO& reg, const std::u16string& target,
                        const std::u16string& condition, const int64_t* row_id, Db2ArchivedChanges* changes);
  // After a failed UPDATE: the copies removed, the closed versions opened again.
  int (*undo)(DB_STREAM* stream, const DB_REGINFO& reg, const std::u16string& target, Db2ArchivedChanges* changes);
  // The moment an inserted row's version starts.
  int (*moment)(DB_STREAM* stream, SQL_TIMESTAMP_STRUCT* at);
};

// Registered once by the archive code (null until then).
void db_archived_edit_hooks_set(const Db2ArchivedEditHooks* hooks);
const Db2ArchivedEditHooks* db_archived_edit_hooks();
struct Db2ArchivedEditRegistration {
  explicit Db2ArchivedEditRegistration(const Db2ArchivedEditHooks* hooks) { db_archived_edit_hooks_set(hooks); }
};

// A registration whose rows are versions in the table itself (archived, not versioned)
// that the archive code can edit.
bool db_archived_editable(const DB_REGINFO* reg);
// A table archived in place whose edits no archive code can write.
bool db_archived_refused(const DB_REGINFO* reg);

// An update's set-up: `archived` and `kept` (the registration) when the table's versions
// are edited, the archive code's set-up run.
int db_archived_update_init(DB_STREAM* stream, const DB_REGINFO* reg, bool by_id, bool* archived, DB_REGINFO* kept);

// The open end of a version.
inline constexpr char16_t kDb2OpenEnd[] = u"TIMESTAMP '9999-12-31 23:59:59.000000'";

// An archived update touches only open versions: what its text ends with, after a
// condition (`restricted`) or as the only one.
std::u16string db_archived_open_only(bool restricted);

// An archived insert: the version's start (one marker behind the columns and their shape's)
// and open end after the columns.
std::u16string db_archived_insert_sql(const std::u16string& target, const std::vector<std::u16string>& columns,
                                      int16_t shape_index, const std::u16string& constructor);

// An archived insert's start marker bound behind the columns (nothing for another table),
// and before each row the moment it starts at.
int db_archived_insert_bind(DB_STREAM* stream, Db2InsertState& insert);
int db_archived_insert_moment(DB_STREAM* stream, Db2InsertState& insert);

}  // namespace vyr::db2
