// The one reader of metadata rows (the ten metadata columns, in order) and the fetch
// step over the instance's metadata cursor that the metadata operations share.
#pragma once

#include <string>

#include "connection/mss_cli_profile.h"
#include "connection/mss_instance.h"
#include "vyr/metadata_record.h"

namespace vyr::sqlserver {

// Fills the record from the cursor's current row; NULL texts are empty, a NULL or
// unconvertible creation date is -1.
void db_metadata_read_row(vyr::odbc::CliCursor& cursor, DB_METADATA_RECORD* record);
// With a text: runs it afresh on the metadata cursor; without: the next row. 0 with the
// record filled; -4 after the last row or any failure release the cursor.
int db_metadata_fetch_row(DB_INSTANCE* inst, const std::u16string* sql, DB_METADATA_RECORD* record);

}  // namespace vyr::sqlserver
