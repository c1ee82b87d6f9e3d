// Edits of a table archived in place through a stream.
#pragma once

#include <cstdint>
#include <string>

#include <sql.h>
#include <sqlext.h>

#include "stream/db2_archived_edits.h"
#include "vyr/backend_api.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

// The open versions of the rows `condition` names (a condition on `target`, or with
// `row_id` the row-id column's name) closed at the stream's archive time, or at the
// DBMS's current UTC time when the stream has none; where a version closed at that time
// exists already (-803) the open one is deleted. 0, -1002 when no open version matched,
// or the failure (the stream's extended error).
int S_archive_delete_open(DB_STREAM* stream, const DB_REGINFO& reg, const std::u16string& target,
                          const std::u16string& condition, const int64_t* row_id);

// An update's set-up: -186 for a registration without a row-id column (its copies are
// found again by their row ids).
int S_archive_init_edit(DB_STREAM* stream, const DB_REGINFO& reg, bool by_id);
// Before the UPDATE of the rows `condition` picks (on `target`; "" every row; with
// `row_id` the row-id column's name): each open version that started before the archive
// time closed at it (its archive OID listed) and copied as an open version from it (its
// row id listed). A failure undoes what was done and is the answer (the stream's
// extended error); -12 when a list cannot grow.
int S_archive_close_and_copy(DB_STREAM* stream, const DB_REGINFO& reg, const std::u16string& target,
                             const std::u16string& condition, const int64_t* row_id, Db2ArchivedChanges* changes);
// The undo of a failed update: the listed copies deleted, then the listed versions opened
// again; the first failure ends it and is the answer. Both lists end empty.
int S_archive_undo_copies(DB_STREAM* stream, const DB_REGINFO& reg, const std::u16string& target,
                          Db2ArchivedChanges* changes);
int S_archive_undo_closes(DB_STREAM* stream, const std::u16string& target, Db2ArchivedChanges* changes);
int S_archive_undo_edit(DB_STREAM* stream, const DB_REGINFO& reg, const std::u16string& target,
                        Db2ArchivedChanges* changes);

// The moment a stream's edit of an archived table opens and closes versions at: the
// stream's archive time, else the DBMS's current UTC time.
int db_archive_edit_moment(DB_STREAM* stream, SQL_TIMESTAMP_STRUCT* at);

}  // namespace vyr::db2
