// The rows of an archiving table changed between two moments: the classification of the
// last difference query of a connection, and the SQL that reads their versions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/pg_db_stream.h"
#include "connection/pg_instance.h"
#include "connection/pg_values.h"

namespace vyr::pg {

// Ids in all from which the difference SQL groups in the DBMS instead of listing them.
inline constexpr size_t kArchiveDiffGroupedFrom = 500;

// What the last difference query of the connection classified; the versions query reads
// it. The column names are those of the archive: in place the kwx_ columns, for a
// history table its own row id and date columns.
struct PgArchiveDiffState {
  PgTime first, second;  // the window, UTC
  std::vector<int64_t> inserted, updated, deleted;
  std::u16string version_column;  // one stored version
  std::u16string row_column;      // the business row id the versions share
  std::u16string from_column, to_column;
};

// The connection's state, made on first use when `create` (null otherwise or without memory).
PgArchiveDiffState* db_archive_diff_state(DB_INSTANCE* inst, bool create);
void db_archive_diff_state_free(DB_INSTANCE* inst);

// The versions of the classified rows for the stream's query: each row's version current
// at the second moment (inserted, updated) or at the first (deleted), in class order.
// Below kArchiveDiffGroupedFrom ids the ids are listed; from it the DBMS groups.
int db_archive_diff_sql(DB_STREAM* stream, std::u16string* out);

// Whether the stream's spatial filter takes part in the classification and the versions:
// a filter, a search envelope to bind and a layer to read the shapes of.
bool db_archive_diff_filtered(const DB_STREAM* stream);

// The stream's layer for a difference read: the registration's when it is a layer (its
// spatial column and storage kind with it), else the stream's own.
int db_archive_diff_layer(DB_STREAM* stream, const DB_REGINFO* registration);

}  // namespace vyr::pg
