// The reading of a grantee's rights from a catalogue, whichever catalogue the build reads.
#pragma once

#include <cstdint>
#include <string>

#include "connection/db2_instance.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

// Whether the text starts with the prefix, letters compared without case ("group:").
bool db_grantee_has_prefix(const std::u16string& text, const char16_t* prefix);
// A name as a quoted literal, its quotes doubled.
std::u16string db_quoted_literal(const std::u16string& name);
// The rights of a prepared query's rows (executed here unless `rc` is a failure): Y or G
// in DELETEAUTH, INSERTAUTH, SELECTAUTH, UPDATEAUTH, in that order.
int db_read_grant_rows(DB_INSTANCE* inst, vyr::odbc::CliCursor& st, int rc, int32_t* mask);
// A read's end: the primary's default unit of work committed, a user's transaction left open.
int db_end_catalogue_read(DB_INSTANCE* inst, int rc);
// A prepared DBADM count on the autonomous connection (executed here unless `rc` is a
// failure): mask 30 for a count above 0; committed, rolled back on a failure (-51).
int db_read_dba_count(DB_INSTANCE* inst, vyr::odbc::CliCursor& st, int rc, int32_t* mask);

}  // namespace vyr::db2
