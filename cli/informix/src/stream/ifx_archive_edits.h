// The archiving of an update on a table archived in place: before the rows change, each
// current version the update's condition selects (created before the close time) is
// closed at that time and copied as the new current version, which the update then
// changes; when the update fails, the copies are deleted and the closed versions opened
// again, so the table holds exactly what it held before.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connection/ifx_instance.h"
#include "stream/ifx_query_sql.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

struct ArchiveRun {
  std::u16string table;         // "[<database>:]<owner>.<table>"
  std::u16string rowid_column;  // the registration's
  std::u16string columns;       // the table's columns but the three history columns
  QueryText select_text, close_text, copy_text;
  std::unique_ptr<vyr::odbc::CliCursor> select, close, copy;
  // What the last run closed (archive oids) and copied (row ids), for its undo.
  std::vector<int64_t> closed;
  std::vector<int64_t> copied;
};

// The three statements of an update by `where` (a client's condition, "" for none) or,
// `by_row`, of one row by its id (its marker's value the run's first): the select of the
// current versions, the close and the copy. -186 without a registered row-id column; a
// failure read by its state.
int db_archive_prepare(DB_STREAM* stream, const DB_REGINFO& registration, const std::u16string& where, bool by_row,
                       ArchiveRun* run);
// The select of the current versions the condition selects (created before the close
// time, locked for the update), and the copy of a closed version as the new current one.
int db_archive_prepare_select(DB_STREAM* stream, const std::u16string& where, bool by_row, ArchiveRun* run);
int db_archive_prepare_copy(DB_STREAM* stream, ArchiveRun* run);
// Closes and copies every current version the condition selects (its markers taking
// `where_values`) created before `at`.
int db_archive_run(DB_STREAM* stream, ArchiveRun* run, const std::vector<MarkerValue>& where_values,
                   const SQL_TIMESTAMP_STRUCT& at);
// The last run undone: its copies deleted, then its closed versions current again. The
// first failure is returned.
int db_archive_undo(DB_STREAM* stream, ArchiveRun* run);
int db_archive_undo_copies(DB_STREAM* stream, ArchiveRun* run);
int db_archive_reopen_closed(DB_STREAM* stream, ArchiveRun* run);

}  // namespace vyr::informix
